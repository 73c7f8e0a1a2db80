/*
 * Exercises the window's database backup: first the command lines built for the dump clients and
 * 7-Zip, then whole runs started from the backup action against live MariaDB and PostgreSQL
 * servers. Each test function gets a fresh WindowTestFixture whose dialogs are ProbeDialogs, so
 * every box and file chooser is answered from a queue and also records whether the window was busy
 * and its temporary folder alive at that moment. runBackup queues the folder and the photos
 * answer, triggers the action and waits until the window drops its temporary folder, which marks
 * the end of the chain. Failure cases bend settings, PATH, TMPDIR, file size limits or
 * descriptors, often from an onMessage hook timed to the photos question, then check the last box,
 * the window's state and an empty destination.
 */
#include "appsettings.h"
#include "backupfiles.h"
#include "commandlines.h"
#include "constants.h"
#include "descriptorshortage.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "scripteddialogs.h"
#include "serverquery.h"
#include "silentserver.h"
#include "suitefixture.h"
#include "testservers.h"
#include "windowtestfixture.h"

#include <QAction>
#include <QProgressBar>
#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Records, with every box and chooser, whether the window was busy and its temporary folder alive.
class ProbeDialogs : public ScriptedDialogs {
public:
    // One snapshot taken as a box or chooser opens, before the scripted answer is given.
    struct State {
        bool busy;
        bool tempDirAlive;
    };
    // Set by the test after init(); both overrides call it unconditionally.
    std::function<State()> probe;
    // Optional hook run before each message box is answered; failure tests use it to act at the
    // photos question, when the stamp and temporary folder already exist but the dump process does
    // not yet.
    std::function<void()> onMessage;
    // One entry per box or chooser, in the order shown, so index 0 is the folder chooser in a
    // normal run.
    QList<State> states;

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        // Runs before the snapshot, so anything the hook changes is already seen by the probe.
        if (onMessage)
            onMessage();
        states << probe();
        return ScriptedDialogs::message(parent, icon, title, text, buttons, defaultButton);
    }
    std::optional<QStringList> chooseFiles(QWidget* parent, const FileDialogRequest& request) override {
        states << probe();
        return ScriptedDialogs::chooseFiles(parent, request);
    }
};

// Keeps every line of Qt's debug output while it lives, and passes each on.
class DebugLines {
public:
    // Only one instance may live at a time: the handler is a plain function and reaches the list
    // through the static pointer.
    DebugLines() {
        s_lines = &m_lines;
        // The previous handler is kept so every line still reaches it, and is put back by the
        // destructor.
        s_previous = qInstallMessageHandler(&DebugLines::record);
    }
    ~DebugLines() {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    const QStringList& lines() const {
        return m_lines;
    }

private:
    // Records the text only, not the type or context, then forwards the call unchanged.
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        s_lines->append(text);
        s_previous(type, context, text);
    }

    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};

// Test functions run against the suite databases created once in initTestCase; per-test state
// lives in m_app, m_destination and m_chainTempPath.
class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mysqlDumpCommandLine_data();
    void mysqlDumpCommandLine();
    void otherCommandLines();
    void photosTableStatements_data();
    void photosTableStatements();

    void backup_data();
    void backup();
    void refusals_data();
    void refusals();
    void stepFails_data();
    void stepFails();
    void silentServer();
    void sevenZipMissing_data();
    void sevenZipMissing();
    void unwritableDestination_data();
    void unwritableDestination();
    void noTemporaryFolder();
    void postgresTwoDatabases();
    void namesNeverReadAsOptions_data();
    void namesNeverReadAsOptions();

private:
    void useMariaDb(const QStringList& databases);
    // Starts the backup from its menu action and waits until the chain has ended.
    void runBackup(const QString& folder, QMessageBox::StandardButton photosAnswer = QMessageBox::NoButton);
    // Regular and hidden files directly in the destination folder; failure tests expect this list
    // to be empty.
    QStringList destinationFiles() const;
    // The one dump inside a backup file, read with the passphrase and 7-Zip.
    QByteArray openBackup(const QString& backupFile, const QString& expectedEntry);
    // True only when all six actions in busyActions are disabled and the progress bar is shown.
    bool busy() const;

    // The shared server databases: one named veldin and two school years.
    SuiteFixture m_suite{QStringLiteral("veldin"),
                         {QStringLiteral("tbk_2024_2025"), QStringLiteral("tbk_2025_2026")}};
    WindowTestFixture m_app;
    // The folder the tests choose in the file dialog, made anew in init() and removed in
    // cleanup().
    std::optional<QTemporaryDir> m_destination;
    // Set by runBackup while the chain runs; the probe reports whether this path still exists on
    // disk.
    QString m_chainTempPath;
};

// The actions the window disables while a backup chain runs.
static const char* const busyActions[] = {"actionFichierParametres",        "actionFichierQuitter",
                                          "actionBaseDeDonneesCreer",       "actionBaseDeDonneesMettreAJour",
                                          "actionBaseDeDonneesSauvegarder", "actionBaseDeDonneesRestaurer"};

void TestBackup::initTestCase() {
    // Creates the suite databases once; each test function then relies on them existing.
    XELO_REQUIRE_SERVERS();
    QString error;
    QVERIFY2(m_suite.create(&error), qPrintable(error));
}

void TestBackup::cleanupTestCase() {
    m_suite.drop();
}

void TestBackup::init() {
    // ProbeDialogs replace the plain scripted ones, so the probe and hook are available through
    // dialogs<ProbeDialogs>().
    m_app.init(std::make_unique<ProbeDialogs>());
    m_destination.emplace();
    // Captures this rather than values, so each snapshot reads the window and the path as they are
    // at that moment.
    m_app.dialogs<ProbeDialogs>().probe = [this] {
        return ProbeDialogs::State{busy(), QDir(m_chainTempPath).exists()};
    };
    m_chainTempPath.clear();
    // Every test starts on server 0 with the suite's databases, destination set to the temporary
    // path and no prefix; single tests override what they need.
    useMariaDb(m_suite.databases());
}

void TestBackup::cleanup() {
    // The destination goes before the fixture's cleanup, which fails the test if anything is left
    // in the scratch folder.
    m_destination.reset();
    m_app.cleanup();
}

bool TestBackup::busy() const {
    bool disabled = true;
    // Each action is looked up by name, so all six must exist in the window.
    for (const char* name : busyActions)
        disabled = disabled && !m_app.window()->findChild<QAction*>(name)->isEnabled();
    const bool barShown = !m_app.window()->findChild<QProgressBar*>("progressBar")->isHidden();
    return disabled && barShown;
}

void TestBackup::useMariaDb(const QStringList& databases) {
    TestServers::useServer(0);
    AppSettings::setDatabases(databases);
    // With the fixture in place QDir::tempPath() is the scratch folder, which the file request in
    // backup() is compared against.
    AppSettings::setDestination(QDir::tempPath());
    AppSettings::setPrefixe(QString());
}

// Queue order matters: the chooser takes the folder first, then the photos question takes
// photosAnswer; NoButton queues nothing, for servers that ask no photos question.
void TestBackup::runBackup(const QString& folder, QMessageBox::StandardButton photosAnswer) {
    m_app.dialogs().answerFiles({folder});
    if (photosAnswer != QMessageBox::NoButton)
        m_app.dialogs().answerButton(photosAnswer);
    // The trigger must make the window's temporary folder before it returns; the next check
    // depends on that.
    m_app.window()->findChild<QAction*>("actionBaseDeDonneesSauvegarder")->trigger();
    QVERIFY(m_app.window()->m_tempDir);
    m_chainTempPath = m_app.window()->m_tempDir->path();
    // The window resetting m_tempDir is taken as the end of the chain, with up to 120 seconds for
    // dump and compression.
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.window()->m_tempDir, 120000);
    QVERIFY(!busy());
    // The path was recorded while the folder existed, so this checks that the folder was removed
    // from disk and not just forgotten by the window.
    QVERIFY2(!QDir(m_chainTempPath).exists(), "the temporary folder outlived the chain");
}

QStringList TestBackup::destinationFiles() const {
    // Only files are listed, so a leftover subfolder would not show here.
    return QDir(m_destination->path()).entryList(QDir::Files | QDir::Hidden);
}

// Decrypts the backup into a scratch archive, lists it with 7-Zip to check that it holds exactly
// expectedEntry and is encrypted, then extracts that entry to standard output and returns the
// bytes.
QByteArray TestBackup::openBackup(const QString& backupFile, const QString& expectedEntry) {
    QTemporaryDir work;
    const QString archive = work.filePath("archive.7z");
    // The backup file is the encrypted archive; decryption writes the plain 7z archive next to the
    // work folder's other files, removed with work.
    decryptFile(backupFile, archive, CRYPTO_PASSPHRASE);

    const QString sevenZip = platform::executableName("7za");
    const QString password = "-p" + ARCHIVE_PASSWORD;
    QProcess list;
    // The technical listing prints one "Path = " line per item plus one for the archive itself
    // before the dashed separator.
    list.start(sevenZip, {"l", "-slt", password, archive});
    list.waitForFinished(-1);
    const QString listing = QString::fromUtf8(list.readAllStandardOutput());
    QStringList entries;
    static const QRegularExpression path("^Path = (.*)$", QRegularExpression::MultilineOption);
    // Searching only from the separator on skips the archive's own Path line, so a one-file
    // archive yields exactly one entry.
    for (auto it = path.globalMatch(listing.mid(listing.indexOf("----------"))); it.hasNext();)
        entries << it.next().captured(1);
    // QCOMPARE and QVERIFY end with a plain return, which does not compile in a function returning
    // QByteArray, so they run inside a lambda; a failure is still recorded and callers check
    // QTest::currentTestFailed().
    [&] {
        QCOMPARE(entries, QStringList{expectedEntry});
        QVERIFY2(listing.contains("Encrypted = +"), "the archive is not password-protected");
    }();

    QProcess extract;
    // With -so the single entry is written to standard output, which is returned as the dump.
    extract.start(sevenZip, {"x", "-so", password, archive});
    extract.waitForFinished(-1);
    // A failed extraction is recorded here but the call still returns whatever was read.
    [&] { QCOMPARE(extract.exitCode(), 0); }();
    return extract.readAllStandardOutput();
}

void TestBackup::mysqlDumpCommandLine_data() {
    QTest::addColumn<QStringList>("databases");
    QTest::addColumn<bool>("ignorePhotos");
    QTest::addColumn<QString>("expected");

    // The connection values are arbitrary; what is checked is their placement, the quoted program
    // path and that the database names follow --databases as separate words.
    const QString head = "\"" + platform::executableName("mysqldump") +
                         "\" -u root -pS3cret -h db.example -P 3316 --max-allowed-packet=1G --databases ";
    const QString options = " --triggers --routines --add-drop-database --add-drop-table";
    const QStringList suite = {"veldin", "bd_2024_2025", "bd_2025_2026"};
    // Only the school years get --ignore-table: veldin is never ignored, and the options come
    // after the fixed dump switches.
    QTest::newRow("photos left out")
        << suite << true
        << head + "veldin bd_2024_2025 bd_2025_2026" + options +
               " --ignore-table=bd_2024_2025.photos --ignore-table=bd_2025_2026.photos";
    QTest::newRow("photos kept") << suite << false << head + "veldin bd_2024_2025 bd_2025_2026" + options;
    QTest::newRow("veldin alone") << QStringList{"veldin"} << true << head + "veldin" + options;
    // The match against veldin is case-sensitive, so "Veldin" is treated as a school year and its
    // photos table is ignored.
    QTest::newRow("Veldin is a school year")
        << QStringList{"Veldin"} << true << head + "Veldin" + options + " --ignore-table=Veldin.photos";
    // A blank name stays in the list, giving two spaces between veldin and bd_2024_2025, but
    // produces no --ignore-table option.
    QTest::newRow("blank name kept in the list, not ignored")
        << QStringList{"veldin", "", "bd_2024_2025"} << true
        << head + "veldin  bd_2024_2025" + options + " --ignore-table=bd_2024_2025.photos";
}

void TestBackup::mysqlDumpCommandLine() {
    QFETCH(QStringList, databases);
    QFETCH(bool, ignorePhotos);
    QFETCH(QString, expected);
    // The ignore options are built from the same list only when photos are left out; otherwise an
    // empty list is passed and no option is added.
    QCOMPARE(::mysqlDumpCommandLine("db.example", 3316, "S3cret", databases,
                                    ignorePhotos ? photosIgnoreOptions(databases) : QStringList())
                 .text(),
             expected);
}

void TestBackup::otherCommandLines() {
    QCOMPARE(
        postgresDumpCommandLine("db.example", 5432, "bd_2024_2025").text(),
        "\"" + platform::postgresClientPath("pg_dump") +
            "\" --username=postgres --host=db.example --port=5432 --dbname=bd_2024_2025 --blobs --create "
            "--clean --if-exists --column-inserts");
    // A program path with a space is quoted whole, and the archive and source paths are quoted
    // too.
    QCOMPARE(zipCommandLine("/opt/x y/7za", "/tmp/t/B_1.7Z", "/tmp/t/B_1.SQL").text(),
             QString("\"/opt/x y/7za\" a -t7z -pRk4TqW8nVz2LpX6mHc9J \"/tmp/t/B_1.7Z\" \"/tmp/t/B_1.SQL\" "
                     "-m9=LZMA2"));
    // An empty prefix falls back to BACKUP_VELDIN; the stamp and the extension are joined as
    // prefix_stamp.EXT under the folder.
    QCOMPARE(backupFilePath("/tmp/t", "", "20260305140307045", "XELO"),
             QString("/tmp/t/BACKUP_VELDIN_20260305140307045.XELO"));
    // The prefix is used as given: a trailing underscore gives two underscores, and a single space
    // is kept rather than trimmed.
    QCOMPARE(backupName("ECOLE_", "20260305140307045"), QString("ECOLE__20260305140307045"));
    QCOMPARE(backupName(" ", "1"), QString(" _1"));
}

// Each row gives the database list and the names, as they must appear in the SQL, that get a
// photos table statement.
void TestBackup::photosTableStatements_data() {
    QTest::addColumn<QStringList>("databases");
    QTest::addColumn<QStringList>("withStatement");
    QTest::newRow("veldin and one year")
        << QStringList{"veldin", "bd_2024_2025"} << QStringList{"bd_2024_2025"};
    QTest::newRow("two years") << QStringList{"bd_2024_2025", "veldin", "bd_2025_2026"}
                               << QStringList{"bd_2024_2025", "bd_2025_2026"};
    QTest::newRow("veldin alone") << QStringList{"veldin"} << QStringList{};
    // Names with a hyphen, only digits or a backtick are quoted with backticks, and a backtick
    // inside is doubled: "bd 2025`x" becomes `bd 2025``x`.
    QTest::newRow("names that need quoting") << QStringList{"veldin", "bd-2024-2025", "2024", "bd 2025`x"}
                                             << QStringList{"`bd-2024-2025`", "`2024`", "`bd 2025``x`"};
    // A dollar sign and non-ASCII letters need no quoting.
    QTest::newRow("names that need none")
        << QStringList{"bd$2024_2025", "Année2025"} << QStringList{"bd$2024_2025", "Année2025"};
    // Only the exact name veldin is skipped, so VELDIN gets a statement.
    QTest::newRow("VELDIN is not veldin") << QStringList{"VELDIN"} << QStringList{"VELDIN"};
    // "veldin,bd_2024_2025," in the store: a statement without a name would break the restore.
    QTest::newRow("blank names") << QStringList{"veldin", "bd_2024_2025", "", " "}
                                 << QStringList{"bd_2024_2025"};
}

void TestBackup::photosTableStatements() {
    QFETCH(QStringList, databases);
    QFETCH(QStringList, withStatement);
    QString expected;
    for (const QString& name : withStatement) {
        // Statements are concatenated in input order with no separator, each referencing the same
        // database's personne table.
        expected += "CREATE TABLE IF NOT EXISTS " + name +
                    ".photos(matricule varchar(30) NOT NULL, photo longblob, PRIMARY KEY(matricule), "
                    "CONSTRAINT photos_personne_matricule_fk FOREIGN KEY(matricule) REFERENCES " +
                    name + ".personne(mat)) ENGINE=InnoDB DEFAULT CHARSET=utf8;";
    }
    QCOMPARE(::photosTableStatements(databases), expected);
}

// With an empty prefix the file is expected under the default BACKUP_VELDIN prefix.
void TestBackup::backup_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("leaveOutPhotos");
    QTest::addColumn<QString>("expectedPrefix");
    QTest::newRow("photos kept, own prefix") << "ECOLE" << false << "ECOLE";
    QTest::newRow("photos left out, default prefix") << "" << true << "BACKUP_VELDIN";
}

void TestBackup::backup() {
    QFETCH(QString, prefix);
    QFETCH(bool, leaveOutPhotos);
    QFETCH(QString, expectedPrefix);
    QString error;
    // The suite is recreated so the checksums start from the known data, whatever an earlier row
    // of this test restored.
    QVERIFY2(m_suite.create(&error), qPrintable(error));
    // Per-table checksums taken before the backup; the restored databases must match them table by
    // table.
    const QMap<QString, QString> before = m_suite.checksums(&error);
    QVERIFY2(!before.isEmpty(), qPrintable(error));
    AppSettings::setPrefixe(prefix);

    // Yes to the photos question leaves the school years' photos out of the dump.
    runBackup(m_destination->path(), leaveOutPhotos ? QMessageBox::Yes : QMessageBox::No);

    // What the user saw, and the window's state at each step.
    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "question", "information"}));
    QCOMPARE(m_app.dialogs().shown().at(1).title, QString("Xelo - Quitter?"));
    QCOMPARE(m_app.dialogs().shown().at(1).text, QString("Voulez-vous ignorer les photos de la sauvegarde?"));
    QCOMPARE(m_app.dialogs().shown().at(2).title, QString("Xelo - Sauvegarde"));
    QCOMPARE(m_app.dialogs().shown().at(2).text, QString("Sauvegarde effectuée avec succès."));
    const FileDialogRequest request = m_app.dialogs().fileRequests().value(0);
    QCOMPARE(request.directory, QDir::tempPath());
    QCOMPARE(request.fileMode, QFileDialog::Directory);
    QVERIFY(request.setViewMode && request.viewMode == QFileDialog::Detail);
    // Idle while choosing, busy (temporary folder still there) while the success box is open.
    QCOMPARE(m_app.dialogs<ProbeDialogs>().states.size(), 3);
    QVERIFY(!m_app.dialogs<ProbeDialogs>().states[0].busy && !m_app.dialogs<ProbeDialogs>().states[1].busy);
    QVERIFY(m_app.dialogs<ProbeDialogs>().states[2].busy &&
            m_app.dialogs<ProbeDialogs>().states[2].tempDirAlive);

    // One backup file, named after the prefix and the stamp.
    QVERIFY(QRegularExpression("^\\d{17}$").match(m_app.window()->m_timestamp).hasMatch());
    QCOMPARE(m_app.window()->m_destination, m_destination->path());
    const QString name = expectedPrefix + "_" + m_app.window()->m_timestamp;
    QCOMPARE(destinationFiles(), QStringList{name + ".XELO"});

    // Fails the test when the archive holds anything other than the single dump named after the
    // file.
    const QByteArray dump = openBackup(m_destination->filePath(name + ".XELO"), name + ".SQL");
    // openBackup records failures inside lambdas and still returns, so the test stops here if any
    // were recorded.
    QVERIFY(!QTest::currentTestFailed());
    const QByteArray statements = ::photosTableStatements(m_suite.databases()).toUtf8();
    QVERIFY2(dump.endsWith(statements), dump.right(600).constData());
    // What precedes the appended photos statements is the dump program's own output, which must
    // end with a newline and its completion marker.
    const QByteArray dumpProgramOutput = dump.left(dump.size() - statements.size());
    QVERIFY(dumpProgramOutput.endsWith("\n"));
    QVERIFY(dumpProgramOutput.contains("-- Dump completed"));
    // With photos kept, all three databases dump their photos table; with them left out, only
    // veldin's table is dumped.
    QCOMPARE(dump.count("CREATE TABLE `photos`"), leaveOutPhotos ? 1 : 3);
    QCOMPARE(dump.count("Aïssatou"), 9);

    // The dump brings the databases back: whole, or with the school years' photos tables empty.
    m_suite.drop();
    // The dump is replayed against the server after the suite databases were dropped.
    QString output;
    QVERIFY2(SuiteFixture::runSql(dump, &output, &error), qPrintable(error));
    const QMap<QString, QString> after = m_suite.checksums(&error);
    // The same tables exist after the restore; the appended statements recreate the school years'
    // photos tables even when the dump left them out.
    QCOMPARE(after.keys(), before.keys());
    for (const QString& table : before.keys()) {
        // Only the school years' photos tables are expected to be empty when photos were left out;
        // veldin's photos and every other table must match their checksums.
        const bool emptied = leaveOutPhotos && table.endsWith(".photos") && !table.startsWith("veldin.");
        if (emptied) {
            QVERIFY2(SuiteFixture::runSql("SELECT COUNT(*) FROM " + table.toUtf8(), &output, &error),
                     qPrintable(error));
            QCOMPARE(output.trimmed(), QString("0"));
        } else {
            QCOMPARE(after.value(table), before.value(table));
        }
    }
}

void TestBackup::refusals_data() {
    // Situation 0 clears the destination, 1 leaves only blank database names, 2 cancels the folder
    // chooser.
    QTest::addColumn<int>("situation");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("text");
    QTest::newRow("settings incomplete")
        << 0 << QStringList{"warning"} << "Vous devez d'abord définir les paramètres.";
    QTest::newRow("no database") << 1 << QStringList{"warning"}
                                 << "Aucune base de données n'est sélectionnée dans le paramétrage.";
    // A cancelled chooser shows no box at all, so the only recorded kind is the file chooser and
    // no text is checked.
    QTest::newRow("folder dialog cancelled") << 2 << QStringList{"file"} << QString();
}

// Each refusal must stop before the chain starts: no temporary folder, no process and the window's
// earlier destination and stamp left as they were.
void TestBackup::refusals() {
    QFETCH(int, situation);
    QFETCH(QStringList, kinds);
    QFETCH(QString, text);
    if (situation == 0)
        AppSettings::setDestination(QString());
    // Blank and whitespace-only names count as no database selected.
    if (situation == 1)
        AppSettings::setDatabases({"", "  "});
    if (situation == 2)
        m_app.dialogs().cancelFiles();
    // Values from an earlier run; the checks at the end prove a refused start does not overwrite
    // them.
    m_app.window()->m_destination = "earlier";
    m_app.window()->m_timestamp = "20250101000000000";

    // No folder or answer is queued beyond what each situation needs; the refusal happens on the
    // trigger itself.
    m_app.window()->findChild<QAction*>("actionBaseDeDonneesSauvegarder")->trigger();

    QCOMPARE(m_app.dialogs().kinds(), kinds);
    if (!text.isEmpty()) {
        QCOMPARE(m_app.dialogs().shown().at(0).title, QString("Xelo - Erreur"));
        QCOMPARE(m_app.dialogs().shown().at(0).text, text);
    }
    QVERIFY(!m_app.window()->m_tempDir);
    QVERIFY(!m_app.window()->m_process);
    QCOMPARE(m_app.window()->m_destination, QString("earlier"));
    QCOMPARE(m_app.window()->m_timestamp, QString("20250101000000000"));
}

void TestBackup::stepFails_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("failure"); // the box's text up to the client's own words
    QTest::addColumn<QString>("clientSays");
    // The two prefixes name the step that failed: the data export or the compression.
    const QString dump = "La sauvegarde a échoué à l'étape de l'export des données : ";
    const QString zip = "La sauvegarde a échoué à l'étape de la compression : ";
    QTest::newRow("wrong password") << "wrongPassword" << dump + "mysqldump s'est terminé avec le code 2."
                                    << "mysqldump: Got error: 1045: \"Access denied for user 'root'@";
    QTest::newRow("server unreachable") << "unreachable" << dump + "mysqldump s'est terminé avec le code 2."
                                        << "mysqldump: Got error: 2002: \"Can't connect to server on";
    QTest::newRow("PostgreSQL, wrong password")
        << "postgresWrongPassword" << dump + "pg_dump s'est terminé avec le code 1."
        << "pg_dump: error: connection to server at";
    // The archive path is made a folder, so 7-Zip's own error text about a directory is expected.
    QTest::newRow("7-Zip fails") << "archiveBlocked" << zip + "7za s'est terminé avec le code 2."
                                 << "System ERROR:\nerrno=21 : Is a directory";
    // A crash leaves no error text from 7-Zip, so the box falls back to a sentence saying the
    // program gave no message.
    QTest::newRow("7-Zip crashes") << "zipCrashes" << zip + "7za s'est arrêté brutalement."
                                   << "Le programme n'a donné aucun message d'erreur.";
}

// Each failing step ends the chain with a box naming the step, in the client's own words.
void TestBackup::stepFails() {
    // Each situation changes one setting or sets a hook; the photos answer and the final checks
    // are shared.
    QFETCH(QString, situation);
    QFETCH(QString, failure);
    QFETCH(QString, clientSays);
    if (situation == "wrongPassword")
        AppSettings::setPassword("not-the-password");
    if (situation == "unreachable") {
        // The server listens only to obtain a free local port; it is destroyed at the end of this
        // block, so connections to that port are refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        AppSettings::setPort(closed.serverPort());
    }
    // Switches to the PostgreSQL server with a wrong password and its own database list.
    if (situation == "postgresWrongPassword") {
        const TestServer server = TestServers::postgres();
        AppSettings::setVendor(1);
        AppSettings::setServer(server.host);
        AppSettings::setPort(server.port);
        AppSettings::setPassword("not-the-password");
        AppSettings::setDatabases({"postgres"});
    }
    // At the photos question the stamp and the temporary folder exist: a folder in place of the
    // archive makes 7-Zip fail; the dump's end, once the window has started 7-Zip, is the moment to kill it.
    m_app.dialogs<ProbeDialogs>().onMessage = [this, situation] {
        if (situation == "archiveBlocked") {
            // The folder is made at the exact path of the archive the window will ask 7-Zip to
            // write, with a subfolder so it is not empty.
            QDir().mkpath(
                backupFilePath(m_app.window()->m_tempDir->path(), "", m_app.window()->m_timestamp, "7Z") +
                "/occupied");
        }
        // The dump's process is made once the question is answered.
        if (situation == "zipCrashes") {
            // Deferred to the next event loop turn, after the question is answered and the window
            // has made the dump process.
            QTimer::singleShot(0, this, [this] {
                // Connected to the dump's process; by the time it finishes the window has started
                // 7-Zip and m_process points at that.
                connect(m_app.window()->m_process, &QProcess::finished, this, [this] {
                    const qint64 pid = m_app.window()->m_process->processId();
                    // Only a running 7-Zip with a real process id is killed; SIGSEGV makes it end
                    // as a crash instead of with an exit code.
                    if (m_app.window()->m_process->program().contains("7za") && pid > 0)
                        ::kill(pid_t(pid), SIGSEGV);
                });
            });
        }
    };
    // PostgreSQL asks no photos question, so no answer is queued for it.
    runBackup(m_destination->path(),
              situation == "postgresWrongPassword" ? QMessageBox::NoButton : QMessageBox::No);

    QStringList kinds = m_app.dialogs().kinds();
    // The last box must be the critical one, whatever came before it.
    QCOMPARE(kinds.takeLast(), QString("critical"));
    const ScriptedDialogs::Shown& shown = m_app.dialogs().shown().last();
    QCOMPARE(shown.title, QString("Xelo - Erreur"));
    // The box text must begin with the step's failure, a blank line and then the start of the
    // client's own error output.
    QVERIFY2(shown.text.startsWith(failure + "\n\n" + clientSays), qPrintable(shown.text));
    // A failing step must leave no backup file at the destination.
    QVERIFY2(destinationFiles().isEmpty(), qPrintable(destinationFiles().join(", ")));
}

// mysqldump takes no connect timeout: a server that takes the connection and never answers is found
// before it starts, and the chain ends with a box instead of staying busy for good.
void TestBackup::silentServer() {
    // Accepts connections and holds them open without answering for 60 seconds.
    SilentServer silent(std::chrono::seconds(60));
    // Only the port changes, so the dump is aimed at the silent server on the configured host.
    AppSettings::setPort(silent.port());
    m_app.dialogs().answerFiles({m_destination->path()});
    m_app.dialogs().answerButton(QMessageBox::No);
    m_app.window()->findChild<QAction*>("actionBaseDeDonneesSauvegarder")->trigger();
    // QTRY_VERIFY waits its default five seconds, far below the server's 60, so the chain must
    // give up on its own.
    QTRY_VERIFY(!m_app.window()->m_tempDir);
    QVERIFY(!busy());
    // The critical box comes after the photos question, so the silent server is detected after the
    // question is answered.
    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "question", "critical"}));
    QCOMPARE(
        m_app.dialogs().shown().at(2).text,
        QString("La sauvegarde a échoué à l'étape de l'export des données : Le serveur %1 (port %2) accepte "
                "la connexion mais ne répond pas.")
            .arg(AppSettings::getServer())
            .arg(silent.port()));
    // The window must have dropped its process, not left it waiting on the silent server.
    QVERIFY(!m_app.window()->m_process);
    QVERIFY(destinationFiles().isEmpty());
}

void TestBackup::sevenZipMissing_data() {
    // False makes 7-Zip unfindable through PATH; true lets it be found but makes its start fail
    // for lack of descriptors.
    QTest::addColumn<bool>("failsInsideStart");
    QTest::newRow("not found") << false;
    QTest::newRow("start fails inside the start call") << true;
}

void TestBackup::sevenZipMissing() {
    QFETCH(bool, failsInsideStart);
    // A search path that holds the dump program and nothing else, or no descriptor left for 7-Zip's pipes
    // once the dump has started (one spare: the dump file is opened to append the photos statements).
    QTemporaryDir bin;
    // The dump program is linked into an otherwise empty folder, so only 7-Zip is missing from the
    // search path.
    const QString dumpProgram = platform::executableName("mysqldump");
    QVERIFY(QFile::link(QStandardPaths::findExecutable(dumpProgram), bin.filePath(dumpProgram)));
    // Saved so PATH can be put back after the run, whichever variant ran.
    const QByteArray savedPath = qgetenv("PATH");
    std::optional<DescriptorShortage> shortage;
    if (failsInsideStart)
        m_app.dialogs<ProbeDialogs>().onMessage = [&shortage] {
            // Deferred until after the question is answered and the dump has started; shortage is
            // captured by reference and outlives runBackup.
            QTimer::singleShot(0, [&shortage] { shortage.emplace(1); });
        };
    else
        qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(bin.path())));
    // Captures the window's debug lines during the run, to find the compression step's error
    // message.
    const DebugLines debug;
    runBackup(m_destination->path(), QMessageBox::No);
    // The shortage and PATH are undone before any check can return early, so later tests get the
    // normal environment.
    shortage.reset();
    qputenv("PATH", savedPath);
    // The window's current process at the end must be 7-Zip's, even though it never ran.
    QVERIFY2(m_app.window()->m_process->program().contains("7za"),
             qPrintable(m_app.window()->m_process->program()));
    // The step's error slot read 7-Zip's process, not the dump's before it: the process was the window's
    // current one before its start could fail.
    const QString zipError =
        "Une erreur est survenue lors de la compression de la sauvegarde. :  Error string : " +
        m_app.window()->m_process->errorString();
    // The debug line must carry 7-Zip's own error string, read from the process that failed.
    QVERIFY2(debug.lines().contains(zipError), qPrintable(zipError));

    // Failing to start ends with a warning box rather than a critical one.
    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "question", "warning"}));
    QCOMPARE(m_app.dialogs().shown().at(2).title, QString("Xelo - Erreur"));
    QCOMPARE(m_app.dialogs().shown().at(2).text, QString("Impossible de lancer le programme."));
    // The chain had already ended when the warning showed.
    QVERIFY(!m_app.dialogs<ProbeDialogs>().states[2].busy &&
            !m_app.dialogs<ProbeDialogs>().states[2].tempDirAlive);
    // No backup file may reach the destination when compression never ran.
    QVERIFY(destinationFiles().isEmpty());
}

void TestBackup::unwritableDestination_data() {
    // False points the chooser at a folder that does not exist; true keeps the folder but caps
    // file size.
    QTest::addColumn<bool>("fileSizeLimit");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder gone") << false << "le fichier ou le dossier est introuvable";
#ifdef Q_OS_UNIX
    // Writes stop after a few kilobytes, as on a full disk.
    QTest::newRow("full disk") << true << "le fichier dépasse la taille permise";
#endif
}

void TestBackup::unwritableDestination() {
    QFETCH(bool, fileSizeLimit);
    QFETCH(QString, reason);
    // "gone" is a subfolder of the destination that is never made, so destinationFiles still lists
    // the existing parent.
    const QString folder = fileSizeLimit ? m_destination->path() : m_destination->filePath("gone");
#ifdef Q_OS_UNIX
    // The current limits are saved so both the hook and the end of the test can restore them.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto restoreLimit = [saved] { setrlimit(RLIMIT_FSIZE, &saved); };
    if (fileSizeLimit) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // test process.
        std::signal(SIGXFSZ, SIG_IGN);
        // The dump step starts once the photos question is answered; once it has finished, 7-Zip is
        // running with its own limits and only this process, which writes the backup file, gets the low one.
        m_app.dialogs<ProbeDialogs>().onMessage = [this, saved, restoreLimit] {
            // At the photos question only the chooser has been recorded, so the size is 1 and the
            // hook arms the limit; at the next box the size is 2 and the limit is lifted.
            if (m_app.dialogs().shown().size() > 1) {
                restoreLimit();
                return;
            }
            // Deferred so the dump process exists; the limit is lowered only when it finishes and
            // the window's current process is 7-Zip.
            QTimer::singleShot(0, this, [this, saved] {
                connect(m_app.window()->m_process, &QProcess::finished, this, [this, saved] {
                    if (!m_app.window()->m_process->program().contains("7za"))
                        return;
                    rlimit limit = saved;
                    // Only the soft limit is lowered, to 4096 bytes, keeping the hard limit as
                    // saved.
                    limit.rlim_cur = 4096;
                    setrlimit(RLIMIT_FSIZE, &limit);
                });
            });
        };
    }
#endif
    runBackup(folder, QMessageBox::No);
#ifdef Q_OS_UNIX
    // Restored again in case the hook never saw a second box.
    restoreLimit();
#endif

    // The path the window tried to write, with the default prefix and the run's stamp.
    const QString backup = folder + "/BACKUP_VELDIN_" + m_app.window()->m_timestamp + ".XELO";
    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "question", "critical"}));
    QCOMPARE(m_app.dialogs().shown().at(2).title, QString("Xelo - Erreur"));
    // The box names the backup file, the folder and the reason, with native separators.
    QCOMPARE(m_app.dialogs().shown().at(2).text,
             QString("La sauvegarde n'a pas pu être écrite dans le fichier %1 : le dossier %2 ne peut pas "
                     "recevoir le fichier (%3).")
                 .arg(QDir::toNativeSeparators(backup), QDir::toNativeSeparators(folder), reason));
    // The critical box opens while the chain is still busy.
    QVERIFY(m_app.dialogs<ProbeDialogs>().states[2].busy);
    QVERIFY2(destinationFiles().isEmpty(), qPrintable(destinationFiles().join(", ")));
}

// QTemporaryDir cannot be made under a regular file, so the window's temporary folder fails right
// after the folder is chosen.
void TestBackup::noTemporaryFolder() {
    // A plain file as the temporary folder: no folder can be made below it, even as root.
    QTemporaryFile notAFolder;
    QVERIFY(notAFolder.open());
    // Whether TMPDIR was set is kept apart from its value, so an unset variable is unset again
    // rather than set empty.
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    m_app.dialogs().answerFiles({m_destination->path()});
    // The failure happens inside the trigger, so TMPDIR can be put back as soon as it returns.
    m_app.window()->findChild<QAction*>("actionBaseDeDonneesSauvegarder")->trigger();
    if (hadTmp)
        qputenv("TMPDIR", savedTmp);
    else
        qunsetenv("TMPDIR");

    // The chooser is shown first, then the critical box; the photos question is never reached.
    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "critical"}));
    QCOMPARE(m_app.dialogs().shown().at(1).title, QString("Xelo - Erreur"));
    QVERIFY2(m_app.dialogs().shown().at(1).text.startsWith("Impossible de créer un dossier temporaire : "),
             qPrintable(m_app.dialogs().shown().at(1).text));
    // After the failure the window holds no temporary folder or process and is not busy.
    QVERIFY(!m_app.window()->m_tempDir);
    QVERIFY(!m_app.window()->m_process);
    QVERIFY(!busy());
    QVERIFY(destinationFiles().isEmpty());
}

void TestBackup::postgresTwoDatabases() {
    const TestServer server = TestServers::postgres();
    // Runs SQL through psql's standard input on the PostgreSQL test server; -X skips the startup
    // file, and -A with -t prints bare rows with fields joined by |.
    auto psql = [&](const QString& database, const QByteArray& sql, QString* output) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The password goes through the environment, so psql does not prompt for it.
        environment.insert("PGPASSWORD", server.password);
        process.setProcessEnvironment(environment);
        process.start(platform::executableName("psql"),
                      {"-X", "-q", "-A", "-t", "-h", server.host, "-p", QString::number(server.port), "-U",
                       server.user, "-d", database});
        process.waitForStarted();
        process.write(sql);
        process.closeWriteChannel();
        process.waitForFinished(-1);
        *output = QString::fromUtf8(process.readAllStandardOutput());
        // Success is judged by psql's exit code only; output holds its standard output.
        return process.exitCode() == 0;
    };
    const QStringList databases = {"tbk_pg_a", "tbk_pg_b"};
    QString output;
    for (const QString& database : databases) {
        // Dropped first so leftovers from an earlier run do not break creation.
        QVERIFY(psql("postgres", "DROP DATABASE IF EXISTS " + database.toUtf8() + ";", &output));
        QVERIFY(psql("postgres", "CREATE DATABASE " + database.toUtf8() + ";", &output));
        // Each database gets a row with binary data and a quoted apostrophe, plus one with a null
        // photo, to check both survive the dump.
        QVERIFY(psql(database,
                     "CREATE TABLE personne(mat varchar(30) PRIMARY KEY, nom text, photo bytea);"
                     "INSERT INTO personne VALUES ('E0001', 'Élodie " +
                         database.toUtf8() +
                         "', '\\x00ff10'),"
                         "('E0002', 'N''Guessan', NULL);",
                     &output));
    }
    // Server 1 is the PostgreSQL one; the settings name both new databases.
    TestServers::useServer(1);
    AppSettings::setDatabases(databases);

    runBackup(m_destination->path());

    // No photos question is asked for PostgreSQL, so only the chooser and the success box appear.
    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "information"}));
    const QString name = "BACKUP_VELDIN_" + m_app.window()->m_timestamp;
    const QByteArray dump = openBackup(m_destination->filePath(name + ".XELO"), name + ".SQL");
    QVERIFY(!QTest::currentTestFailed());
    // Both databases are in the one dump, in the order given in the settings.
    const qsizetype first = dump.indexOf("CREATE DATABASE tbk_pg_a");
    QVERIFY(first >= 0);
    QVERIFY(dump.indexOf("CREATE DATABASE tbk_pg_b") > first);
    // The drop statement lets the dump be replayed over existing databases.
    QVERIFY(dump.contains("DROP DATABASE IF EXISTS tbk_pg_a;"));
    // MySQL syntax would stop the restore.
    QVERIFY(!dump.contains("CREATE TABLE IF NOT EXISTS"));

    // Both databases come back from the one dump.
    for (const QString& database : databases)
        QVERIFY(psql("postgres", "DROP DATABASE " + database.toUtf8() + ";", &output));
    // The whole dump is replayed from the postgres database, and its result is not checked here;
    // the queries below check what came back.
    psql("postgres", dump, &output);
    for (const QString& database : databases) {
        QVERIFY(psql(database, "SELECT mat, nom, encode(photo, 'hex') FROM personne ORDER BY mat;", &output));
        // With unaligned tuple output the null photo shows as an empty field and the binary data
        // as hex.
        QCOMPARE(output, "E0001|Élodie " + database + "|00ff10\nE0002|N'Guessan|\n");
        QVERIFY(psql("postgres", "DROP DATABASE " + database.toUtf8() + ";", &output));
    }
}

namespace {

// mysqldump writes its dump there when it takes this name for an option.
QString hostilePath() {
    // A fixed path under the temporary folder; the test fails if a file appears there.
    return QDir::tempPath() + "/tbk-hostile";
}

QString hostileName() {
    // A database name that reads as a mysqldump option sending the dump to hostilePath().
    return "--result-file=" + hostilePath();
}

// Drops each name if it exists, quoted as an identifier for the vendor; results are ignored, since
// the databases may not exist.
void dropHostileDatabases(int vendor, const QStringList& names) {
    QString output, error;
    for (const QString& name : names) {
        if (vendor == 0)
            SuiteFixture::runSql("DROP DATABASE IF EXISTS `" + name.toUtf8() + "`;", &output, &error);
        else
            serverQuery(1, "DROP DATABASE IF EXISTS \"" + name + "\"");
    }
}

} // namespace

void TestBackup::namesNeverReadAsOptions_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QStringList>("created");  // databases on the server, each with a row of its own
    QTest::addColumn<QStringList>("settings"); // the databases to back up
    QTest::addColumn<bool>("succeeds");
    // Names that look like options or hold spaces are real databases here and must all be dumped.
    QTest::newRow("MariaDB databases named like options")
        << 0 << QStringList{hostileName(), "-htbk", "tbk a b"}
        << QStringList{hostileName(), "-htbk", "tbk a b"} << true;
    // The option-like name is not a database, so the backup must fail rather than take it as an
    // option.
    QTest::newRow("MariaDB, a name like an option that is no database")
        << 0 << QStringList{"tbk_real"} << QStringList{"tbk_real", hostileName()} << false;
    // A name with = could be read as a connection setting by the PostgreSQL client.
    QTest::newRow("PostgreSQL databases named like options or connection settings")
        << 1 << QStringList{"--tbk", "tbk=pg"} << QStringList{"--tbk", "tbk=pg"} << true;
    // No database by that name exists, so the client must not read it as a connection setting and
    // reach the postgres database.
    QTest::newRow("PostgreSQL, connection settings that are no database")
        << 1 << QStringList{} << QStringList{"dbname=postgres"} << false;
}

// A name from the settings reaches the client as a name: the dump holds those databases, or the
// backup fails with a box; the client never writes anywhere else.
void TestBackup::namesNeverReadAsOptions() {
    QFETCH(int, vendor);
    QFETCH(QStringList, created);
    QFETCH(QStringList, settings);
    QFETCH(bool, succeeds);
    // MariaDB database names are limited to 64 characters, so the hostile name must fit to be
    // created.
    QVERIFY(hostileName().size() <= 64);
    // Removed up front so a file left by an earlier run does not fail the check below.
    QFile::remove(hostilePath());
    dropHostileDatabases(vendor, created);
    QString output, error;
    for (const QString& name : created) {
        const QString row = "row of " + name;
        if (vendor == 0) {
            // Backtick quoting lets the option-like names and the name with spaces be created as
            // they are.
            QVERIFY2(
                SuiteFixture::runSql(QString("CREATE DATABASE `%1`; CREATE TABLE `%1`.t (v varchar(60)); "
                                             "INSERT INTO `%1`.t VALUES ('%2');")
                                         .arg(name, row)
                                         .toUtf8(),
                                     &output, &error),
                qPrintable(error));
        } else {
            serverQuery(1, "CREATE DATABASE \"" + name + "\"");
            // The table is made inside the new database, reached through a quoted dbname setting,
            // and read back to confirm the row.
            serverQuery(1, "CREATE TABLE t (v text); INSERT INTO t VALUES ('" + row + "');",
                        "dbname='" + name + "'");
            QCOMPARE(serverQuery(1, "SELECT v FROM t", "dbname='" + name + "'"), row);
        }
    }
    TestServers::useServer(vendor);
    AppSettings::setDatabases(settings);

    // MariaDB asks the photos question; PostgreSQL asks none.
    runBackup(m_destination->path(), vendor == 0 ? QMessageBox::No : QMessageBox::NoButton);
    // The databases are dropped before any check, so a failing check does not leave them on the
    // server.
    dropHostileDatabases(vendor, created);

    // Checked for both outcomes: a name must never make the client write the dump elsewhere.
    QVERIFY2(!QFileInfo::exists(hostilePath()), "the dump client took a name for an option");
    if (!succeeds) {
        QCOMPARE(m_app.dialogs().kinds().last(), QString("critical"));
        const QString text = m_app.dialogs().shown().last().text;
        // The failure names the export step and the setting that is no database, here always the
        // last one in the list.
        QVERIFY2(text.startsWith("La sauvegarde a échoué à l'étape de l'export des données : ") &&
                     text.contains(settings.last()),
                 qPrintable(text));
        QVERIFY2(destinationFiles().isEmpty(), qPrintable(destinationFiles().join(", ")));
        return;
    }
    QCOMPARE(m_app.dialogs().kinds().last(), QString("information"));
    const QString name = "BACKUP_VELDIN_" + m_app.window()->m_timestamp;
    const QByteArray dump = openBackup(m_destination->filePath(name + ".XELO"), name + ".SQL");
    // Each created database's row must be in the dump, proving the names were dumped as databases.
    for (const QString& database : created)
        QVERIFY2(dump.contains("row of " + database.toUtf8()), qPrintable(database));
}

// Generates main(), which runs every private slot of TestBackup as a test function.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
