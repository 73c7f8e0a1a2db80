/*
 * Builds and tears down, for each test function, the temporary settings, scratch folder, scripted
 * dialogs and main window that a window test drives. init() first drops anything an earlier run
 * left, then makes them in that order, with the window last. cleanup() checks the end state before
 * dropping them, window first, so the window never outlives what it uses.
 */
#include "windowtestfixture.h"

#include "connectwarnings.h"
#include "mainwindow.h"

#include <QTest>

WindowTestFixture::WindowTestFixture() = default;

WindowTestFixture::~WindowTestFixture() = default;

void WindowTestFixture::init(std::unique_ptr<ScriptedDialogs> dialogs) {
    drop();
    failOnConnectWarnings();
    // The settings folder is made before TMPDIR points at the scratch folder, which must end empty.
    m_settings.emplace();
    m_scratch.emplace();
    // A null argument gets plain ScriptedDialogs, so dialogs() has an object after init() in every
    // case.
    m_dialogs = dialogs ? std::move(dialogs) : std::make_unique<ScriptedDialogs>();
    m_window = std::make_unique<MainWindow>();
}

void WindowTestFixture::cleanup() {
    // Both are empty when init() never ran, and verifyCleanEnd dereferences both, so the checks
    // are skipped then.
    if (m_dialogs && m_scratch)
        verifyCleanEnd();
    drop();
}

void WindowTestFixture::verifyCleanEnd() const {
    QVERIFY2(m_dialogs->unanswered().isEmpty(), qPrintable(m_dialogs->unanswered().join('\n')));
    QCOMPARE(m_dialogs->pendingAnswers(), 0);
    QVERIFY2(m_scratch->entries().isEmpty(), qPrintable(m_scratch->entries().join(' ')));
}

void WindowTestFixture::drop() {
    m_window.reset();
    m_dialogs.reset();
    m_scratch.reset();
    m_settings.reset();
}

MainWindow* WindowTestFixture::window() const {
    return m_window.get();
}

ScriptedDialogs& WindowTestFixture::dialogs() const {
    return *m_dialogs;
}

const ScratchFolder& WindowTestFixture::scratch() const {
    return *m_scratch;
}

const TemporarySettings& WindowTestFixture::settings() const {
    return *m_settings;
}
