#pragma once

#include "scratchfolder.h"
#include "scripteddialogs.h"
#include "temporarysettings.h"

#include <memory>
#include <optional>

class MainWindow;

// What a test driving the window needs, made anew for each test function: settings of its own, a
// scratch folder as TMPDIR, scripted dialogs and the window. Call init() from the test's init() and
// cleanup() from its cleanup().
class WindowTestFixture {
public:
    WindowTestFixture();
    ~WindowTestFixture();
    WindowTestFixture(const WindowTestFixture&) = delete;
    WindowTestFixture& operator=(const WindowTestFixture&) = delete;

    // Also makes connection warnings fail the test function. The dialogs may be scripted ones of the
    // test's own kind.
    void init(std::unique_ptr<ScriptedDialogs> dialogs = nullptr);
    // Fails the test function when a question went unanswered, a queued answer was not taken or something
    // is left in the scratch folder; then drops the window, the dialogs, the folder and the settings.
    void cleanup();

    MainWindow* window() const;
    ScriptedDialogs& dialogs() const;
    // The dialogs given to init(), as their own kind.
    template <class Kind> Kind& dialogs() const {
        return dynamic_cast<Kind&>(dialogs());
    }
    const ScratchFolder& scratch() const;
    const TemporarySettings& settings() const;

private:
    void verifyCleanEnd() const;
    // Drops what init() made, the window first.
    void drop();

    std::optional<TemporarySettings> m_settings;
    std::optional<ScratchFolder> m_scratch;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
};
