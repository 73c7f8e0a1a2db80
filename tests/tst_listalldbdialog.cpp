/*
 * Tests the dialog that lists year databases and runs an encrypted patch script on each ticked
 * one. Before each test, init recreates four empty databases on server 0 and selects that server.
 * Most tests open the real dialog through its menu action with withDialog. Scripted answers to the
 * file picker are queued before the validate click. The tests then compare the logged boxes and
 * query the server to see what the patch changed. Patch fixtures are written plain, then encrypted
 * with the application passphrase into m_fixtures.
 */
#include "appsettings.h"
#include "constants.h"
#ifdef Q_OS_UNIX
#include "filesizelimit.h"
#endif
#include "listalldbdialog.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "scripteddialogs.h"
#include "serverquery.h"
#include "testservers.h"
#include "windowtestfixture.h"

#include <QAction>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// Expected log entry for the file picker; every test that clicks the validate button expects it as
// the first box.
const QString OPEN_DIALOG = box(QStringLiteral("file"), QStringLiteral("Ouvrir"), QString());
// Shown for a ticked database that no longer exists when its turn comes; the run then carries on
// with the next one.
const QString MISSING = box(QStringLiteral("warning"), QStringLiteral("Invalid Database."),
                            QStringLiteral("The database doest not exists."));

// The database name is part of the text, so the log shows which success box belongs to which
// database.
QString done(const QString& database) {
    return box(
        QStringLiteral("information"), QStringLiteral("Xelo - Exécution d'un script"),
        QStringLiteral("Exécution du script effectuée avec succès sur la base de donnée %1.").arg(database));
}

// The text ends in ": " because the client's own error follows it, which is why tests match it
// with startsWith rather than equality.
QString failed(const QString& database) {
    return box(
        QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
        QStringLiteral("Une erreur est survenue lors de l'exécution du script sur la base de données %1 : ")
            .arg(database));
}

// Years far from any other test's, so that a parallel test never lists or changes them.
const QStringList YEARS = {"bd_3011_3012", "bd_3012_3013", "bd_3013_3014", "bd_3014_3015"};

// Returns the row texts in list order. If commonState is given, it ends as the first row's state
// when all rows agree, else PartiallyChecked; for example Checked, Checked, Unchecked gives
// PartiallyChecked. An empty list leaves commonState untouched, so callers preset it.
QStringList rows(const ListAllDBDialog* dialog, Qt::CheckState* commonState = nullptr) {
    QStringList names;
    for (int row = 0; row < dialog->lwDatabases->count(); ++row) {
        const QListWidgetItem* item = dialog->lwDatabases->item(row);
        names << item->text();
        if (commonState && row == 0)
            *commonState = item->checkState();
        else if (commonState && item->checkState() != *commonState)
            *commonState = Qt::PartiallyChecked;
    }
    return names;
}

} // namespace

class TestListAllDBDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void names_data();
    void names();
    void formAndSelectAll();
    void patchesTickedDatabasesInListOrder();
    void oneDatabaseFailingDoesNotStopTheNext_data();
    void oneDatabaseFailingDoesNotStopTheNext();
    void patchRefused_data();
    void patchRefused();
    void postgresListsNothingAndRunsNothing();
    void patchReachesClientByteForByte();

private:
    // Writes sql to name.plain, encrypts it into name and returns that path. A short write is
    // fatal because no test can go on without its fixture.
    QString patch(const QString& name, const QByteArray& sql);
    // Opens the dialog from its menu action, hands it to drive, then closes it.
    void withDialog(const std::function<void(ListAllDBDialog*)>& drive);
    // Leaves ticked only the rows named.
    static void tickOnly(ListAllDBDialog* dialog, const QStringList& names);

    // Holds every patch fixture for the whole run, including the plain copies next to the
    // encrypted ones.
    QTemporaryDir m_fixtures;
    WindowTestFixture m_app;
};

void TestListAllDBDialog::initTestCase() {
    XELO_REQUIRE_SERVERS();
}

// Drops the four databases once every test has run, so the server keeps none of them.
void TestListAllDBDialog::cleanupTestCase() {
    for (const QString& name : YEARS)
        serverQuery(0, QStringLiteral("DROP DATABASE IF EXISTS ") + name);
}

// Every test starts with the four databases empty, so tables from an earlier test (patched, once,
// octets) are gone. Server 0 is selected again because some tests switch to server 1.
void TestListAllDBDialog::init() {
    m_app.init();
    QString sql;
    for (const QString& name : YEARS)
        sql += QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1; ").arg(name);
    // All drop and create statements go to the server in a single call.
    serverQuery(0, sql);
    TestServers::useServer(0);
}

void TestListAllDBDialog::cleanup() {
    m_app.cleanup();
}

QString TestListAllDBDialog::patch(const QString& name, const QByteArray& sql) {
    const QString plain = m_fixtures.filePath(name + QStringLiteral(".plain"));
    QFile file(plain);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(sql) != sql.size())
        qFatal("cannot write %s", qPrintable(plain));
    file.close();
    encryptFile(plain, m_fixtures.filePath(name), CRYPTO_PASSPHRASE);
    return m_fixtures.filePath(name);
}

// The zero-delay timer is queued before the action is triggered, so its lambda runs from the event
// loop once the dialog is up. opened stays false if no dialog is found or it is hidden, which
// fails the first check after trigger returns.
void TestListAllDBDialog::withDialog(const std::function<void(ListAllDBDialog*)>& drive) {
    bool opened = false;
    QTimer::singleShot(0, m_app.window(), [&] {
        auto* dialog = m_app.window()->findChild<ListAllDBDialog*>();
        if (!dialog)
            return;
        opened = dialog->isVisible();
        drive(dialog);
        dialog->reject();
    });
    m_app.window()->findChild<QAction*>(QStringLiteral("actionSomeBaseDeDonneesMettreAJour"))->trigger();
    QVERIFY(opened);
    // After reject no ListAllDBDialog child may remain, so a closed dialog must not be kept hidden
    // in the window.
    QVERIFY(!m_app.window()->findChild<ListAllDBDialog*>());
}

// Names that match no row are ignored; every row not named is set to Unchecked.
void TestListAllDBDialog::tickOnly(ListAllDBDialog* dialog, const QStringList& names) {
    for (int row = 0; row < dialog->lwDatabases->count(); ++row) {
        QListWidgetItem* item = dialog->lwDatabases->item(row);
        item->setCheckState(names.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

// In mode 0 only bd_<year>_<year+1> is accepted, whatever the letter case. For example
// bd_2017_2019 is refused because 2019 is not 2017 + 1, and a year past the int range is refused.
// Modes 1 and 2 accept both the common database and school years.
void TestListAllDBDialog::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("listed");
    QTest::newRow("school year") << "bd_2017_2018" << 0 << true;
    QTest::newRow("capitals") << "BD_2017_2018" << 0 << true;
    QTest::newRow("years not consecutive") << "bd_2017_2019" << 0 << false;
    QTest::newRow("one year") << "bd_2017" << 0 << false;
    QTest::newRow("suffix") << "bd_2017_2018_old" << 0 << false;
    QTest::newRow("letters") << "bd_x_2018" << 0 << false;
    QTest::newRow("empty year") << "bd__2018" << 0 << false;
    QTest::newRow("other prefix") << "db_2017_2018" << 0 << false;
    QTest::newRow("beyond int") << "bd_2147483647_2147483648" << 0 << false;
    QTest::newRow("common database, patch mode") << "veldin" << 0 << false;
    QTest::newRow("common database, other mode") << "VELDIN" << 1 << true;
    QTest::newRow("school year, other mode") << "bd_2017_2018" << 2 << true;
}

void TestListAllDBDialog::names() {
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(bool, listed);
    TestServers::useServer(1); // lists nothing, so the dialog opens without asking a server
    // Built without a parent, straight on the stack, since only isValidDatabase is checked.
    ListAllDBDialog dialog(mode, nullptr);
    QCOMPARE(dialog.isValidDatabase(name), listed);
}

void TestListAllDBDialog::formAndSelectAll() {
    // Built directly rather than through the menu, so it lists server 0's databases, which include
    // the four years.
    ListAllDBDialog dialog(0, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Xelo Mettre à joure les bases de données"));
    QCOMPARE(dialog.minimumSize(), QSize(290, 292));
    QCOMPARE(dialog.maximumSize(), QSize(290, 292));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog.lbDatabases->text(), QStringLiteral("Liste des bases de données"));
    QCOMPARE(dialog.cbSelectAllDatabases->text(), QStringLiteral("Tout sélectionner"));
    QCOMPARE(dialog.pbnValider->text(), QStringLiteral("Exécuter le Patch"));
    QCOMPARE(dialog.pbnFermer->text(), QStringLiteral("Fermer"));

    // Preset to Unchecked so that an empty list would fail the comparison with Checked.
    Qt::CheckState state = Qt::Unchecked;
    const QStringList listed = rows(&dialog, &state);
    QCOMPARE(state, Qt::Checked);
    QVERIFY(dialog.cbSelectAllDatabases->isChecked());
    for (const QString& name : YEARS)
        QVERIFY2(listed.contains(name), qPrintable(name));
    // Mode 0 leaves out the common database.
    QVERIFY(!listed.contains(QStringLiteral("veldin")));

    // The first click unticks every row and the second ticks them all again.
    dialog.cbSelectAllDatabases->click();
    rows(&dialog, &state);
    QCOMPARE(state, Qt::Unchecked);
    dialog.cbSelectAllDatabases->click();
    rows(&dialog, &state);
    QCOMPARE(state, Qt::Checked);
    // A row ticked off by hand leaves the box as it is.
    dialog.lwDatabases->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(dialog.cbSelectAllDatabases->isChecked());
}

// One unticked, one dropped after the list was loaded; the script's lines end in CR LF.
void TestListAllDBDialog::patchesTickedDatabasesInListOrder() {
    // Each "[DATABASE]" is replaced by the database being patched, and the CR LF endings must not
    // stop the script from running.
    const QString patchPath =
        patch(QStringLiteral("PATCH.PATCH"), "CREATE TABLE [DATABASE].patched (nom varchar(64));\r\n"
                                             "INSERT INTO [DATABASE].patched VALUES ('[DATABASE]');\r\n");
    withDialog([&](ListAllDBDialog* dialog) {
        const QStringList listed = rows(dialog);
        QStringList mine;
        for (const QString& name : listed) {
            if (YEARS.contains(name))
                mine << name;
        }
        // Other tests' databases may be listed too, so only the four years are kept; the
        // comparison also checks their order.
        QCOMPARE(mine, YEARS);
        tickOnly(dialog, {YEARS[0], YEARS[2], YEARS[3]});
        // Dropped after the list was filled but before the click, so its turn produces MISSING
        // instead of a result.
        serverQuery(0, QStringLiteral("DROP DATABASE ") + YEARS[2]);
        // The answer is queued first because the click asks for the file at once.
        m_app.dialogs().answerFiles({patchPath});
        dialog->pbnValider->click();
    });

    // Boxes come in list order: YEARS[0] done, YEARS[2] missing, YEARS[3] still run, and nothing
    // for the unticked YEARS[1].
    QCOMPARE(m_app.dialogs().boxes(), QStringList({OPEN_DIALOG, done(YEARS[0]), MISSING, done(YEARS[3])}));
    QCOMPARE(m_app.dialogs().fileRequests().value(0).filter, QStringLiteral("PATCH File (*.patch)"));
    QCOMPARE(serverQuery(0, QStringLiteral("SELECT nom FROM %1.patched").arg(YEARS[0])), YEARS[0]);
    QCOMPARE(serverQuery(0, QStringLiteral("SELECT nom FROM %1.patched").arg(YEARS[3])), YEARS[3]);
    // An empty SHOW TABLES shows the unticked database was never touched.
    QCOMPARE(serverQuery(0, QStringLiteral("SHOW TABLES"), YEARS[1]), QString());
}

// When PATH points at a folder that does not exist, the client cannot be started. Each ticked
// database then gets the same box, so there are two after the file picker.
void TestListAllDBDialog::oneDatabaseFailingDoesNotStopTheNext_data() {
    QTest::addColumn<bool>("clientMissing");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("script fails on the first")
        << false << QStringList{OPEN_DIALOG, failed(YEARS[0]), done(YEARS[1])};
    const QString notStarted =
        box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
            QStringLiteral("Une erreur est survenue lors de l'exécution du script : "));
    QTest::newRow("client cannot start") << true << QStringList{OPEN_DIALOG, notStarted, notStarted};
}

void TestListAllDBDialog::oneDatabaseFailingDoesNotStopTheNext() {
    QFETCH(bool, clientMissing);
    QFETCH(QStringList, expected);
    // The table already exists in YEARS[0], so the patch fails there but succeeds on YEARS[1].
    serverQuery(0, QStringLiteral("CREATE TABLE %1.once (x int)").arg(YEARS[0]));
    const QString patchPath = patch(QStringLiteral("once.patch"), "CREATE TABLE [DATABASE].once (x int);\n");
    // The real PATH is saved so it can be restored right after the click, letting later tests find
    // the client again.
    const QByteArray path = qgetenv("PATH");
    withDialog([&](ListAllDBDialog* dialog) {
        tickOnly(dialog, {YEARS[0], YEARS[1]});
        m_app.dialogs().answerFiles({patchPath});
        if (clientMissing)
            qputenv("PATH", QFile::encodeName(m_fixtures.filePath(QStringLiteral("empty"))));
        dialog->pbnValider->click();
        qputenv("PATH", path);
    });

    const QStringList shown = m_app.dialogs().boxes();
    QCOMPARE(shown.size(), expected.size());
    // Only prefixes are compared, because a failure box ends with text from the client.
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(shown[i].startsWith(expected[i]), qPrintable(shown[i]));
    // The failed run's box gives the client's own words.
    if (!clientMissing)
        QVERIFY2(shown[1].contains(QStringLiteral("Table 'once' already exists")), qPrintable(shown[1]));
    // With no client, nothing ran, so YEARS[1] has no tables.
    QCOMPARE(serverQuery(0, QStringLiteral("SHOW TABLES"), YEARS[1]),
             clientMissing ? QString() : QStringLiteral("once"));
}

// The fixture files are written here, in the data function. other-key.patch is encrypted with a
// different key, so it cannot be deciphered with the application passphrase.
void TestListAllDBDialog::patchRefused_data() {
    QTest::addColumn<QString>("patchPath");
    // %1: the scratch folder; *: the name of the dialog's temporary folder in it.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("sizeLimit"); // 0: none
    const QString plain = m_fixtures.filePath(QStringLiteral("plain.sql"));
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("SELECT 1;\n");
    file.close();
    encryptFile(plain, m_fixtures.filePath(QStringLiteral("other-key.patch")), QStringLiteral("another key"));
    QTest::newRow("not a patch name") << plain
                                      << box(QStringLiteral("warning"), QStringLiteral("Invalid file."),
                                             QStringLiteral("The file must be a valid patch file."))
                                      << 0;
    const QString otherKey = m_fixtures.filePath(QStringLiteral("other-key.patch"));
    QTest::newRow("another key") << otherKey
                                 << box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
                                        QStringLiteral("Impossible de déchiffrer le fichier %1 : il est "
                                                       "endommagé ou ce n'est pas un patch valide.")
                                            .arg(QDir::toNativeSeparators(otherKey)))
                                 << 0;
    const QString missing = m_fixtures.filePath(QStringLiteral("missing.patch"));
    QTest::newRow("missing") << missing
                             << box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
                                    QStringLiteral(
                                        "Impossible de lire le fichier %1 : le fichier ou le dossier "
                                        "est introuvable.")
                                        .arg(QDir::toNativeSeparators(missing)))
                             << 0;
    // An empty path makes the test cancel the file picker; an empty expected box means only the
    // picker itself is logged.
    QTest::newRow("cancelled") << QString() << QString() << 0;
#ifdef Q_OS_UNIX
    // The deciphered patch fits under the limit, its copy for the first database does not: the name is
    // longer than "[DATABASE]". Both are smaller than Qt's write buffer. The databases after it are not run.
    QByteArray lines;
    // Each line is 47 bytes, so 200 lines make 9400, under the 10000-byte limit. With
    // "bd_3011_3012" (12 characters) in place of each 10-character "[DATABASE]", a line grows to
    // 55 bytes and the copy to 11000, over the limit.
    for (int i = 0; i < 200; ++i)
        lines += "-- [DATABASE] [DATABASE] [DATABASE] [DATABASE]\n";
    QTest::newRow("script for a database cut short")
        << patch(QStringLiteral("long.patch"), lines)
        << box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
               QStringLiteral(
                   "Impossible de préparer le script %1/*/file.sql : le fichier dépasse la taille permise."))
        << 10000;
#endif
}

void TestListAllDBDialog::patchRefused() {
    QFETCH(QString, patchPath);
    QFETCH(QString, expected);
    QFETCH(int, sizeLimit);
    withDialog([&](ListAllDBDialog* dialog) {
        tickOnly(dialog, YEARS);
        if (patchPath.isEmpty())
            m_app.dialogs().cancelFiles();
        else
            m_app.dialogs().answerFiles({patchPath});
#ifdef Q_OS_UNIX
        // The limit is built just before the click and destroyed when the lambda returns, so
        // fixture writing in the data function is never under it.
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit.emplace(rlim_t(sizeLimit));
#endif
        dialog->pbnValider->click();
        // No refused patch may start a client process.
        QVERIFY(dialog->findChildren<QProcess*>().isEmpty());
    });
    // %1 becomes the scratch path and '*' splits off the unpredictable folder name, leaving a
    // prefix and a suffix. A text without '*' splits into one part, so prefix and suffix are both
    // the whole text.
    const QStringList expectedParts =
        expected.replace(QStringLiteral("%1"), QDir::toNativeSeparators(m_app.scratch().path()))
            .split(QLatin1Char('*'));
    const QStringList shown = m_app.dialogs().boxes();
    // A cancelled pick logs only the picker; every other case adds exactly one refusal box.
    QCOMPARE(shown.size(), expected.isEmpty() ? 1 : 2);
    QCOMPARE(shown.first(), OPEN_DIALOG);
    if (!expected.isEmpty()) {
        QVERIFY2(shown.last().startsWith(expectedParts.first()) &&
                     shown.last().endsWith(expectedParts.last()),
                 qPrintable(shown.last()));
    }
}

// Settings that are not complete (no password) do not keep the dialog from opening.
void TestListAllDBDialog::postgresListsNothingAndRunsNothing() {
    TestServers::useServer(1);
    // An empty password leaves the settings incomplete, yet the dialog must still open.
    AppSettings::setPassword(QString());
    const QString patchPath = patch(QStringLiteral("pg.patch"), "SELECT 1;\n");
    withDialog([&](ListAllDBDialog* dialog) {
        // Server 1 lists no database, yet "select all" stays checked.
        QCOMPARE(dialog->lwDatabases->count(), 0);
        QVERIFY(dialog->cbSelectAllDatabases->isChecked());
        m_app.dialogs().answerFiles({patchPath});
        dialog->pbnValider->click();
        // With no database ticked, no client starts and no box follows the picker.
        QVERIFY(dialog->findChildren<QProcess*>().isEmpty());
    });
    QCOMPARE(m_app.dialogs().boxes(), QStringList{OPEN_DIALOG});
}

// A byte that is not UTF-8 (a script saved in Latin-1) reaches the client as it was written, only
// "[DATABASE]" replaced.
void TestListAllDBDialog::patchReachesClientByteForByte() {
    const QString patchPath =
        patch(QStringLiteral("latin1.patch"), "CREATE TABLE [DATABASE].octets (v varbinary(16));\n"
                                              "INSERT INTO [DATABASE].octets VALUES (_binary'caf\xE9');\n");
    withDialog([&](ListAllDBDialog* dialog) {
        tickOnly(dialog, {YEARS[1]});
        m_app.dialogs().answerFiles({patchPath});
        dialog->pbnValider->click();
    });
    QCOMPARE(m_app.dialogs().boxes(), QStringList({OPEN_DIALOG, done(YEARS[1])}));
    // The hex must end in E9, one byte; a re-encoded text would store more bytes there.
    QCOMPARE(serverQuery(0, QStringLiteral("SELECT HEX(v) FROM %1.octets").arg(YEARS[1])),
             QStringLiteral("636166E9"));
}

// QTEST_MAIN builds the Qt application and runs every private slot, with init and cleanup around
// each test.
QTEST_MAIN(TestListAllDBDialog)
#include "tst_listalldbdialog.moc"
