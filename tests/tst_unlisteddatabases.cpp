/*
 * Runs each database-listing dialog against a port that refuses connections and against a listener
 * that never answers. Each row sets the port and arms a zero-delay timer that inspects and closes
 * whichever dialog opens, then triggers the menu action. The message boxes recorded by the fixture
 * are checked afterwards, and for the silent listener so is the number of connections it took.
 */
#include "appsettings.h"
#include "mainwindow.h"
#include "scripteddialogs.h"
#include "silentserver.h"
#include "testservers.h"
#include "windowtestfixture.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QtTest>

#include <optional>

namespace {

// Nothing listens on port 1 of the loopback.
const int CLOSED_PORT = 1;

} // namespace

// The dialogs that list the server's databases, opened from their menu actions while the server cannot
// be reached: each says so once, naming the server, the port and the reason, and still opens.
class TestUnlistedDatabases : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unreachableServer_data();
    void unreachableServer();

private:
    WindowTestFixture m_app;
};

void TestUnlistedDatabases::initTestCase() {
    XELO_REQUIRE_SERVERS();
}

void TestUnlistedDatabases::init() {
    // Each row gets a fresh window and settings, pointed at the first test server so that only the
    // port changes.
    m_app.init();
    TestServers::useServer(0);
    // Complete settings: the data tools open only then.
    AppSettings::setDestination(QDir::tempPath());
}

void TestUnlistedDatabases::cleanup() {
    m_app.cleanup();
}

void TestUnlistedDatabases::unreachableServer_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("silent");

    const struct {
        const char* name;
        const char* action;
        const char* title;
    } dialogs[] = {
        {"multi-database patch", "actionSomeBaseDeDonneesMettreAJour", "Xelo - Erreur"},
        {"export", "actionExporterDonneesBase", "Xelo - Exporter les données de base"},
        {"import", "actionImporterDonneesBase", "Xelo - Importer les données de base"},
    };
    for (const auto& dialog : dialogs) {
        // Each of the three dialogs gets one row for each way of being unreachable, six rows in
        // all.
        QTest::addRow("%s, closed port", dialog.name)
            << QString::fromLatin1(dialog.action) << QString::fromUtf8(dialog.title) << false;
        QTest::addRow("%s, server that never answers", dialog.name)
            << QString::fromLatin1(dialog.action) << QString::fromUtf8(dialog.title) << true;
    }
}

void TestUnlistedDatabases::unreachableServer() {
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(bool, silent);
    // Far beyond the listing's connect timeout: a listing still waiting then has no limit of its own.
    std::optional<SilentServer> listener;
    if (silent)
        listener.emplace(std::chrono::seconds(30));
    // The silent listener picks its own port, so the expected message is built from this value
    // rather than from a constant.
    const int port = silent ? listener->port() : CLOSED_PORT;
    AppSettings::setPort(port);

    bool opened = false;
    // Stays -1 if the dialog has neither a database list nor a database combo, which fails the
    // later comparison with 0.
    int listed = -1;
    // The zero-delay timer fires only once an event loop turns, which here is inside the dialog
    // opened by trigger(). Rejecting the dialog there lets trigger() return, so the checks below
    // see what the dialog held.
    QTimer::singleShot(0, m_app.window(), [&] {
        auto* dialog = m_app.window()->findChild<QDialog*>();
        if (!dialog)
            return;
        opened = dialog->isVisible();
        if (auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lwDatabases")))
            listed = list->count();
        else if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase")))
            listed = combo->count();
        dialog->reject();
    });
    m_app.window()->findChild<QAction*>(action)->trigger();

    QVERIFY(opened);
    QCOMPARE(listed, 0);
    const QStringList boxes = m_app.dialogs().boxes();
    // Exactly one box, so the failure is reported only once.
    QCOMPARE(boxes.size(), 1);
    const QString opening =
        box(QStringLiteral("warning"), title,
            QStringLiteral("Impossible d'obtenir la liste des bases de données du serveur %1 (port %2).\n"
                           "Cause : ")
                .arg(AppSettings::getServer())
                .arg(port));
    // The message must carry a non-empty cause after the fixed opening.
    QVERIFY2(boxes.first().startsWith(opening) && boxes.first().size() > opening.size(),
             qPrintable(boxes.first()));
    if (silent) {
        // The listener took exactly one connection and dropped none, so the dialog opened after a
        // single listing attempt.
        QCOMPARE(listener->accepted(), 1);
        QCOMPARE(listener->dropped(), 0);
    }
}

QTEST_MAIN(TestUnlistedDatabases)
#include "tst_unlisteddatabases.moc"
