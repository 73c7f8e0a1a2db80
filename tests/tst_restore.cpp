/*
 * Drives the main window's restore action from start to end, with scripted answers to its question
 * and file dialog, and checks the boxes shown, the child processes kept under the window, the
 * server contents and that the scratch folder ends empty. Fixture helpers build backups in the
 * backup's own format: files are written to a folder, packed by 7za into a password-protected 7z
 * archive, and the archive is then encrypted by encryptFile under a passphrase. Round-trip tests
 * first run the real backup action through backUp, then change the databases, restore, and compare
 * checksums or digests with the ones taken before. init points each row at server 0 and at the
 * fixtures folder, and cleanupTestCase drops every database the tests make and stops the private
 * servers if hostilePasswords started them. failures turns each row's condition string into
 * environment overrides, settings changes or resource limits that hold while the action is
 * triggered.
 */
#include "appsettings.h"
#include "commandlines.h"
#include "constants.h"
#include "descriptorshortage.h"
#include "environmentoverride.h"
#include "filesizelimit.h"
#include "installpaths.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "scripteddialogs.h"
#include "serverquery.h"
#include "suitefixture.h"
#include "testservers.h"
#include "windowidle.h"
#include "windowtestfixture.h"

#include <QAction>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <optional>

namespace {

// The exact title and text of the first question the restore asks; QUESTION is built from both,
// and postgresRoundTrip compares the text alone.
const QString CONFIRM_TITLE = QStringLiteral("Restauration de la base de données.");
const QString CONFIRM_TEXT = QStringLiteral("Cette opération est irréversible, elle pourrait écraser des "
                                            "données existantes, si vous en avez ou si vous "
                                            "n'êtes pas sûr, veuillez faire une sauvegarde avant de procéder "
                                            "à la restauration. \nVoulez-vous effectuer "
                                            "la restauration maintenant ?");

// Returns the whole file, or an empty array if it cannot be opened; failures_data uses it to copy
// a good backup before changing one of its bytes.
QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The strings the scripted dialogs record for the restore's question and for its file chooser;
// box() joins kind, title and text into one string, and the file chooser is recorded with an empty
// title and text.
const QString QUESTION = box(QStringLiteral("question"), CONFIRM_TITLE, CONFIRM_TEXT);
const QString FILE_DIALOG = box(QStringLiteral("file"), QString(), QString());

// The error box that every failure ends in, except the warnings for a wrong choice of files or
// incomplete settings.
QString critical(const QString& text) {
    return box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"), text);
}

// Text no compression can shrink.
QByteArray randomText(int size) {
    // The fixed seed gives the same text, and so the same archive size, on every run; each random
    // letter still needs about 4.7 of its 8 bits, so 256 KiB stays far above the 16384-byte limit
    // of the sizeLimit row.
    QByteArray text(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& c : text)
        c = char('a' + generator.bounded(26));
    return text;
}

// The box for a client that ended in error: its error output, then its exit code, so ("ERROR 1045
// ...", 1) ends in "... : ERROR 1045 ... : 1".
QString restoreFailed(const QString& error, int code) {
    return critical(
        QStringLiteral("Une erreur est survenue lors de la restauration : %1 : %2").arg(error).arg(code));
}

} // namespace

// QtTest calls each _data slot once, before the rows of its test, so the fixtures those slots
// build exist before init runs; init and cleanup then bracket each row.
class TestRestore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void commandLines_data();
    void commandLines();
    void confirmationDefaultsToNo();
    void restoresHandMadeBackup_data();
    void restoresHandMadeBackup();
    void failures_data();
    void failures();
    void clientCrashGivesTwoBoxes();
    void mysqlRoundTrip_data();
    void mysqlRoundTrip();
    void hostilePasswords_data();
    void hostilePasswords();
    void mysqlLargePhoto();
    void postgresRoundTrip();

private:
    // Runs the real backup action into a new folder and returns the path of the one backup file it
    // made.
    void backUp(QMessageBox::StandardButton photosAnswer, QString* backupPath);
    QString fixture(const QString& name) const;
    QString archive(const QString& name, const QList<QPair<QString, QByteArray>>& entries);
    // The default is the passphrase the application decrypts with, so only a different passphrase
    // gives a backup the restore cannot read.
    QString encrypted(const QString& source, const QString& name,
                      const QString& passphrase = CRYPTO_PASSPHRASE);
    QString plainFile(const QString& name, const QByteArray& content);
    QString backup(const QString& name, const QString& entry, const QByteArray& sql);
    void startRestore(const QString& backupPath);
    void waitUntilIdle();

    // Holds every file the data slots build, the folders backUp makes, and the private servers'
    // folder; it is also the backup destination set by init.
    QTemporaryDir m_fixtures;
    // The main window with its scripted dialogs and the scratch folder the operations work in;
    // tests read the recorded boxes, texts and file requests from it.
    WindowTestFixture m_app;
    // A MariaDB and a PostgreSQL server of this test's own, started when first needed.
    std::optional<QTemporaryDir> m_private;
    // The KEY=VALUE lines of servers.env, written by the start script: host, port, socket and root
    // password of the private MariaDB server.
    QMap<QString, QString> m_privateEnv;
    // The root password privateSql logs in with; it is replaced right after each successful ALTER
    // USER, so the next row can still log in.
    QString m_privatePassword;
    // A common database and two school-year databases; the hyphen in one name makes every SQL
    // statement that names it need quoting, as in the DROP DATABASE of mysqlRoundTrip.
    SuiteFixture m_suite{QStringLiteral("veldin"),
                         {QStringLiteral("rst_2024_2025"), QStringLiteral("rst-2025-2026")}};
};

void TestRestore::initTestCase() {
    XELO_REQUIRE_SERVERS();
}

// Drops what any row may have left on the shared servers, whether or not the rows that make these
// databases ran; the private servers are stopped by the script that started them, then their
// folder goes with the optional's reset.
void TestRestore::cleanupTestCase() {
    serverQuery(0, QStringLiteral("DROP DATABASE IF EXISTS rst_hand"));
    serverQuery(1, QStringLiteral("DROP DATABASE IF EXISTS rst_pg_a"));
    serverQuery(1, QStringLiteral("DROP DATABASE IF EXISTS rst_pg_b"));
    m_suite.drop();
    if (m_private) {
        QProcess stop;
        stop.start(QStringLiteral(TEST_SERVERS_SCRIPT), {QStringLiteral("stop"), m_private->path()});
        stop.waitForFinished(60000);
        m_private.reset();
    }
}

// Each row starts on server 0 with the fixtures folder as destination and an empty prefix; rows
// that need other settings change them afterwards.
void TestRestore::init() {
    m_app.init();
    TestServers::useServer(0);
    AppSettings::setDestination(m_fixtures.path());
    AppSettings::setPrefixe(QString());
}

void TestRestore::cleanup() {
    m_app.cleanup();
}

QString TestRestore::fixture(const QString& name) const {
    return m_fixtures.filePath(name);
}

// Writes the content in full or ends the whole run with qFatal, since every caller is a data slot
// building a fixture that later rows rely on.
QString TestRestore::plainFile(const QString& name, const QByteArray& content) {
    QFile file(fixture(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// A 7z archive made as the backup makes it, holding the given files.
QString TestRestore::archive(const QString& name, const QList<QPair<QString, QByteArray>>& entries) {
    const QString folder = fixture(name + QStringLiteral(".content"));
    QDir().mkpath(folder);
    // "a" adds files, -t7z forces the 7z format whatever the archive's name, and -p sets
    // ARCHIVE_PASSWORD, the password the unzip command line passes as well.
    QStringList arguments = {QStringLiteral("a"), QStringLiteral("-t7z"),
                             QStringLiteral("-p") + ARCHIVE_PASSWORD, fixture(name)};
    for (const auto& entry : entries) {
        // Each entry is first written under the "name.content" folder, then passed to 7za by its
        // full path.
        plainFile(name + QStringLiteral(".content/") + entry.first, entry.second);
        arguments << folder + QLatin1Char('/') + entry.first;
    }
    QProcess sevenZip;
    sevenZip.start(QStringLiteral("7za"), arguments);
    // A missing 7za or a nonzero exit ends the run, printing what 7za wrote.
    if (!sevenZip.waitForFinished(60000) || sevenZip.exitCode() != 0)
        qFatal("7za failed: %s", sevenZip.readAll().constData());
    return fixture(name);
}

QString TestRestore::encrypted(const QString& source, const QString& name, const QString& passphrase) {
    encryptFile(source, fixture(name), passphrase);
    return fixture(name);
}

// The archive is named after the backup with ".7z" added, so "good.XELO" is made from
// "good.XELO.7z" holding the single entry "good.SQL".
QString TestRestore::backup(const QString& name, const QString& entry, const QByteArray& sql) {
    return encrypted(archive(name + QStringLiteral(".7z"), {{entry, sql}}), name);
}

// The answers are queued before the trigger, because the question and the file dialog are both
// asked from within trigger(); the decryption, unpacking and client then run after it returns,
// which is why callers wait with waitUntilIdle.
void TestRestore::startRestore(const QString& backupPath) {
    m_app.dialogs().answerButton(QMessageBox::Yes);
    m_app.dialogs().answerFiles({backupPath});
    m_app.window()->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesRestaurer"))->trigger();
}

void TestRestore::waitUntilIdle() {
    QVERIFY2(waitForWindowIdle(m_app.window()), "the restore did not end");
}

// These rows need no server: both programs are quoted, MySQL takes the password right after -p
// with no space, psql gets none on its command line and stops at the first error, and an unknown
// vendor gives an empty command.
void TestRestore::commandLines_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    // With 7-Zip, "e" extracts without the folders stored in the archive and -aoa overwrites
    // existing files without asking.
    QTest::newRow("unzip")
        << unzipCommandLine("/opt/xelo/7za", "/tmp/x/BACKUP_VELDIN_1.7Z", "/tmp/x").text()
        << R"("/opt/xelo/7za" e -t7z -aoa -pRk4TqW8nVz2LpX6mHc9J "/tmp/x/BACKUP_VELDIN_1.7Z" -o"/tmp/x")";
    QTest::newRow("MySQL") << restoreCommandLine(0, "10.0.0.5", 3316, "s3cret").text()
                           << R"("mysql" -u root -ps3cret -h 10.0.0.5 -P 3316 --max-allowed-packet=1G)";
    QTest::newRow("PostgreSQL, password in PGPASSWORD")
        << restoreCommandLine(1, "10.0.0.5", 5432, "s3cret").text()
        << QStringLiteral("\"%1\" -U postgres -h 10.0.0.5 -p 5432 -d postgres -v ON_ERROR_STOP=1")
               .arg(PSQL_PATH);
    QTest::newRow("unknown vendor") << restoreCommandLine(2, "10.0.0.5", 5432, "s3cret").text() << QString();
}

void TestRestore::commandLines() {
    QFETCH(QString, command);
    QFETCH(QString, expected);
    QCOMPARE(command, expected);
}

// With the real message box: Enter at once must cancel, and no file dialog may follow.
void TestRestore::confirmationDefaultsToNo() {
    // With no scripted dialogs installed the real boxes open modally inside trigger(); the timer
    // still fires in their event loop every 20 ms, records each modal widget's class, presses
    // Return on a message box and rejects any other dialog.
    Dialogs::install(nullptr);
    QStringList seen;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen << QString::fromLatin1(modal->metaObject()->className());
        if (auto* question = qobject_cast<QMessageBox*>(modal))
            QTest::keyClick(question, Qt::Key_Return);
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    answer.start(20);
    m_app.window()->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesRestaurer"))->trigger();
    answer.stop();
    // A single QMessageBox in the list shows that Return chose No, since Yes would have opened the
    // file dialog as a second modal widget.
    QCOMPARE(seen, QStringList{QStringLiteral("QMessageBox")});
    // No process under the window and nothing in the scratch folder: the action stopped before
    // doing any work.
    QVERIFY(m_app.window()->findChildren<QProcess*>().isEmpty());
    QVERIFY(m_app.scratch().entries().isEmpty());
}

void TestRestore::restoresHandMadeBackup_data() {
    QTest::addColumn<QString>("backupPath");
    // The dump drops and makes rst_hand itself, and the accented name checks that the characters
    // come back unchanged through the archive, the client and the server.
    const QByteArray sql =
        "DROP DATABASE IF EXISTS rst_hand; CREATE DATABASE rst_hand; USE rst_hand;\n"
        "CREATE TABLE eleve(id INT PRIMARY KEY, nom VARCHAR(40)) DEFAULT CHARSET=utf8mb4;\n"
        "INSERT INTO eleve VALUES (1, 'Élève');\n";
    // The two rows show the dump is found whatever the case of its ".sql" extension and whatever
    // the backup file is called.
    QTest::newRow("dump named as the backup names it")
        << backup(QStringLiteral("BACKUP_VELDIN_20260305140307045.XELO"),
                  QStringLiteral("BACKUP_VELDIN_20260305140307045.SQL"), sql);
    QTest::newRow("entry in small letters, file without extension")
        << backup(QStringLiteral("sauvegarde"), QStringLiteral("dump.sql"), sql);
}

void TestRestore::restoresHandMadeBackup() {
    QFETCH(QString, backupPath);
    // The databases the dump or the suite could leave behind are dropped first, so only the
    // restore can make the row read below.
    serverQuery(0, QStringLiteral("DROP DATABASE IF EXISTS rst_hand"));
    serverQuery(1, QStringLiteral("DROP DATABASE IF EXISTS rst_pg"));
    m_suite.drop();
    startRestore(backupPath);
    waitUntilIdle();

    QCOMPARE(m_app.dialogs().boxes(),
             QStringList({QUESTION, FILE_DIALOG,
                          box(QStringLiteral("information"), QStringLiteral("Xelo - Restauration"),
                              QStringLiteral("Restauration effectuée avec succès."))}));
    // The file chooser is asked as an open dialog in AnyFile mode, with DontResolveSymlinks as its
    // only option.
    const FileDialogRequest request = m_app.dialogs().fileRequests().value(0);
    QCOMPARE(request.fileMode, QFileDialog::AnyFile);
    QCOMPARE(request.acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(request.options, QFileDialog::Options(QFileDialog::DontResolveSymlinks));
    QCOMPARE(serverQuery(0, QStringLiteral("SELECT nom FROM rst_hand.eleve")), QStringLiteral("Élève"));
    // The scratch folder must be empty once the chain has ended, on success as on any failure
    // below.
    QVERIFY2(m_app.scratch().entries().isEmpty(), qPrintable(m_app.scratch().entries().join(' ')));
}

void TestRestore::failures_data() {
    // "No" stops at the question and "cancel" at the file chooser; processes is 0 when nothing
    // started, 1 when the chain stopped at 7za, and 2 when it reached the client.
    QTest::addColumn<QStringList>("answers"); // "No", "cancel", or the files chosen
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("expected"); // the boxes after the question and the file dialog
    QTest::addColumn<int>("processes");        // child processes the chain created

    // A statement every server accepts, so each row that uses it fails only through its condition.
    const QByteArray harmless = "SELECT 1;\n";
    // Built once and shared by every row whose failure comes from its condition and not from the
    // file.
    const QString good = backup(QStringLiteral("good.XELO"), QStringLiteral("good.SQL"), harmless);
    const QString notFound = QStringLiteral("Impossible de trouver le fichier de sauvegarde sql.");
    auto undecryptable = [](const QString& path) {
        return QStringList{
            critical(QStringLiteral("Impossible de déchiffrer le fichier %1 : il est endommagé "
                                    "ou ce n'est pas une sauvegarde valide.")
                         .arg(path))};
    };
    auto unreadable = [](const QString& path, const QString& reason) {
        return QStringList{
            critical(QStringLiteral("Impossible de lire le fichier %1 : %2.").arg(path, reason))};
    };

    // Answering No, cancelling, or giving a blank or empty name all end with no box after the file
    // chooser and no process.
    QTest::newRow("confirmation answered No") << QStringList{"No"} << QString() << QStringList() << 0;
    QTest::newRow("file dialog cancelled") << QStringList{"cancel"} << QString() << QStringList() << 0;
    QTest::newRow("blank file name counts as cancelled")
        << QStringList{" "} << QString() << QStringList() << 0;
    QTest::newRow("empty file name counts as cancelled")
        << QStringList{""} << QString() << QStringList() << 0;
    // More than one file gives a warning and nothing starts, even when both names point at the
    // same good backup.
    QTest::newRow("two files chosen")
        << QStringList{good, good} << QString()
        << QStringList{box("warning", "Xelo - Avertissement", "Vous devez sélectionner un seul fichier.")}
        << 0;
    // failures clears the destination for this row; the check fails before the chosen file is
    // read.
    QTest::newRow("settings incomplete")
        << QStringList{good} << QStringLiteral("unconfigured")
        << QStringList{box("warning", "Xelo - Restauration de la base de données",
                           "Vous devez d'abord définir les paramètres du serveur.")}
        << 0;
    // failures points TMPDIR at notes.XELO, which is a plain file, so no folder can be made inside
    // it.
    QTest::newRow("no temporary folder")
        << QStringList{good} << QStringLiteral("noTempDir")
        << QStringList{critical(QStringLiteral("Impossible de créer un dossier temporaire : "))} << 0;

    // This file is used three times: as a backup that cannot be decrypted, as the TMPDIR of
    // noTempDir, and as the content of not7z.XELO.
    const QString plain = plainFile(QStringLiteral("notes.XELO"), "Ceci n'est pas une sauvegarde.\n");
    QTest::newRow("not a backup") << QStringList{plain} << QString() << undecryptable(plain) << 0;
    // An empty file fails the same way as a file in no known format: the box names the file and
    // says it cannot be decrypted.
    const QString empty = plainFile(QStringLiteral("empty.XELO"), QByteArray());
    QTest::newRow("empty file") << QStringList{empty} << QString() << undecryptable(empty) << 0;
    // One byte changed in the middle: the integrity check fails only after output has been written.
    QByteArray bytes = fileContent(good);
    // XOR with 0x55 flips four bits, so the middle byte always differs from before, while the size
    // and the rest of the file stay the same.
    bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x55);
    const QString damaged = plainFile(QStringLiteral("damaged.XELO"), bytes);
    QTest::newRow("damaged backup") << QStringList{damaged} << QString() << undecryptable(damaged) << 0;
    // A valid archive under another passphrase gets the same box as a damaged file; the restore
    // does not tell the two apart.
    const QString foreign =
        encrypted(archive(QStringLiteral("foreign.7z"), {{"foreign.SQL", harmless}}),
                  QStringLiteral("foreign.XELO"), QStringLiteral("une autre phrase secrète"));
    QTest::newRow("other passphrase") << QStringList{foreign} << QString() << undecryptable(foreign) << 0;
    // Only a path; nothing is ever made there.
    const QString missing = fixture(QStringLiteral("absent.XELO"));
    QTest::newRow("missing file") << QStringList{missing} << QString()
                                  << unreadable(missing,
                                                QStringLiteral("le fichier ou le dossier est introuvable"))
                                  << 0;
    // A folder whose name ends like a backup, to reach the check that the choice is a file.
    const QString folder = fixture(QStringLiteral("folder.XELO"));
    QDir().mkpath(folder);
    QTest::newRow("a folder chosen") << QStringList{folder} << QString()
                                     << unreadable(folder,
                                                   QStringLiteral("c'est un dossier et non un fichier"))
                                     << 0;
    // A good backup whose archive the temporary folder cannot take, as on a full disk: the box says the
    // file is not at fault. The folder's name follows "dossier ".
    const QString large = backup(QStringLiteral("large.XELO"), QStringLiteral("large.SQL"),
                                 "SELECT '" + randomText(256 * 1024) + "';\n");
    // The expected text stops at "dossier " because the scratch folder's path follows; failures
    // checks that path and the closing sentence itself.
    QTest::newRow("temporary folder cannot take the archive")
        << QStringList{large} << QStringLiteral("sizeLimit")
        << QStringList{critical(
               QStringLiteral("Le fichier %1 n'a pas pu être déchiffré : impossible d'écrire "
                              "dans le dossier ")
                   .arg(large))}
        << 0;

    // Every unpacking failure begins with this text; processes is 1 even when 7za never ran,
    // because its process object is kept.
    const QString unzipFailed = QStringLiteral("La restauration a échoué à l'étape de la décompression : ");
    // PATH is an empty folder for this row, so 7za cannot be found and the text goes on with the
    // program the restore tried to run.
    QTest::newRow("7-Zip not found") << QStringList{good} << QStringLiteral("noSevenZip")
                                     << QStringList{critical(unzipFailed +
                                                             QStringLiteral("impossible de lancer "))}
                                     << 1;
    // The expected text ends with the 7za path and an opening parenthesis; the system's reason
    // that follows is not compared.
    QTest::newRow("7-Zip start fails inside the start call")
        << QStringList{good} << QStringLiteral("noDescriptors")
        << QStringList{critical(unzipFailed +
                                QStringLiteral("impossible de lancer %1 (").arg(sevenZipExecutablePath()))}
        << 1;
    // The plain text file is encrypted directly, so decryption works, but 7za rejects it and exits
    // with code 2, its code for a fatal error.
    QTest::newRow("not a 7z archive inside")
        << QStringList{encrypted(plain, QStringLiteral("not7z.XELO"))} << QString()
        << QStringList{critical(unzipFailed + QStringLiteral("7za s'est terminé avec le code 2.\n\nERROR: "))}
        << 1;
    // No SQL entry and two SQL entries give the same box, so the restore needs exactly one,
    // whatever the case of its extension.
    QTest::newRow("archive without SQL file")
        << QStringList{encrypted(archive("nosql.7z", {{"notes.txt", "rien"}}), "nosql.XELO")} << QString()
        << QStringList{critical(notFound)} << 1;
    QTest::newRow("archive with two SQL files")
        << QStringList{encrypted(archive("twosql.7z", {{"a.SQL", harmless}, {"b.sql", harmless}}),
                                 "twosql.XELO")}
        << QString() << QStringList{critical(notFound)} << 1;

    // The client's own words, and whether it stopped part way through the dump.
    const QString incomplete = QStringLiteral(
        "\n\nLa restauration s'est arrêtée en cours de route : la base de données peut maintenant être "
        "incomplète.");
    // The client is refused at login; no note about an incomplete database is expected, since no
    // statement ran.
    QTest::newRow("wrong server password")
        << QStringList{good} << QStringLiteral("wrongPassword")
        << QStringList{restoreFailed(
               "ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using password: YES)", 1)}
        << 2;
    // The MySQL client repeats the failing statement between dashes, names its line in the dump,
    // exits with 1, and the note about an incomplete database follows.
    QTest::newRow("statement fails part way")
        << QStringList{backup(QStringLiteral("partway.XELO"), QStringLiteral("partway.SQL"),
                              "SELECT 1;\nSELECT * FROM rst_absent.eleve;\nSELECT 2;\n")}
        << QString()
        << QStringList{restoreFailed("--------------\nSELECT * FROM rst_absent.eleve\n--------------\n\n"
                                     "ERROR 1146 (42S02) at line 2: Table 'rst_absent.eleve' doesn't exist",
                                     1) +
                       incomplete}
        << 2;
    // psql with ON_ERROR_STOP=1 exits with code 3 when a statement of its script fails, and its
    // error output shows the statement with a caret under the failing word.
    QTest::newRow("PostgreSQL statement fails part way")
        << QStringList{backup(QStringLiteral("pgpartway.XELO"), QStringLiteral("pgpartway.SQL"),
                              "SELECT 1;\nSELECT * FROM rst_absent;\nSELECT 2;\n")}
        << QStringLiteral("postgres")
        << QStringList{restoreFailed("ERROR:  relation \"rst_absent\" does not exist\n"
                                     "LINE 1: SELECT * FROM rst_absent;\n"
                                     "                      ^",
                                     3) +
                       incomplete}
        << 2;
    // A flood of notices before the failure: the box gives the last 20 lines, ending with the error.
    QStringList lastLines{QStringLiteral("…")};
    // 99982 to 100000 is 19 notices; with the error they make the last 20 lines, and the "…" line
    // before them stands for everything cut.
    for (int i = 99982; i <= 100000; ++i)
        lastLines << QStringLiteral("NOTICE:  rst notice %1").arg(i);
    lastLines << QStringLiteral("ERROR:  division by zero");
    QTest::newRow("PostgreSQL, notices then a failure")
        << QStringList{backup(QStringLiteral("pgnoisy.XELO"), QStringLiteral("pgnoisy.SQL"),
                              "DO $$ BEGIN FOR i IN 1..100000 LOOP RAISE NOTICE 'rst notice %', i; END LOOP; "
                              "END $$;\nSELECT 1 / 0;\n")}
        << QStringLiteral("postgres")
        << QStringList{restoreFailed(lastLines.join(QLatin1Char('\n')), 3) + incomplete} << 2;
    // Only the start is compared, as psql's message goes on with the server's address and reason.
    QTest::newRow("PostgreSQL, wrong password")
        << QStringList{good} << QStringLiteral("postgresWrongPassword")
        << QStringList{critical(
               "Une erreur est survenue lors de la restauration : psql: error: connection to "
               "server at")}
        << 2;
    // PATH holds only the link to 7za for this row, so unpacking works and the client cannot be
    // started; QProcess reports the execvp failure, with exit code 0.
    QTest::newRow("client not found")
        << QStringList{good} << QStringLiteral("noClient")
        << QStringList{restoreFailed("execvp: No such file or directory", 0)} << 2;
}

void TestRestore::failures() {
    QFETCH(QStringList, answers);
    QFETCH(QString, condition);
    QFETCH(QStringList, expected);
    QFETCH(int, processes);

    // A search path with 7za alone, or with nothing at all.
    QTemporaryDir searchPath(fixture(QStringLiteral("path-XXXXXX")));
    // Only noClient gets the link; for noSevenZip the folder stays empty, so neither program is
    // found.
    if (condition == "noClient")
        QFile::link(QStandardPaths::findExecutable(QStringLiteral("7za")), searchPath.filePath("7za"));
    EnvironmentOverride path("PATH", condition == "noClient" || condition == "noSevenZip"
                                         ? QFile::encodeName(searchPath.path())
                                         : QByteArray());
    // A plain file as the temporary folder: no folder can be made below it, even as root.
    EnvironmentOverride tmp("TMPDIR", condition == "noTempDir" ? QFile::encodeName(fixture("notes.XELO"))
                                                               : QByteArray());
    // The settings and server changes below are made after init, so they hold only for this row's
    // restore.
    if (condition == "unconfigured")
        AppSettings::setDestination(QString());
    if (condition == "postgres" || condition == "postgresWrongPassword")
        TestServers::useServer(1);
    if (condition == "wrongPassword" || condition == "postgresWrongPassword")
        AppSettings::setPassword(QStringLiteral("pas le bon"));

    // The answers go to the scripted dialogs before the trigger: No stops at the question, any
    // other row answers Yes and then cancels or picks its files.
    if (answers == QStringList{"No"}) {
        m_app.dialogs().answerButton(QMessageBox::No);
    } else {
        m_app.dialogs().answerButton(QMessageBox::Yes);
        if (answers == QStringList{"cancel"})
            m_app.dialogs().cancelFiles();
        else
            m_app.dialogs().answerFiles(answers);
    }
    // Three descriptors spare: two for the deciphering; then 7-Zip's second pipe fails inside the start
    // call, and one is left to remove the scratch folder.
    std::optional<DescriptorShortage> shortage;
    // Both limits are set just before the trigger and lifted as soon as it returns, before the
    // wait, so the steps they target are the ones run within trigger().
    if (condition == "noDescriptors")
        shortage.emplace(3);
    std::optional<FileSizeLimit> sizeLimit;
    if (condition == "sizeLimit")
        sizeLimit.emplace(16384);
    m_app.window()->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesRestaurer"))->trigger();
    shortage.reset();
    sizeLimit.reset();
    waitUntilIdle();

    // The first box is always the question, and the file chooser follows unless No was answered;
    // what remains is compared with the row's list by prefix.
    QStringList shown = m_app.dialogs().boxes();
    QCOMPARE(shown.value(0), QUESTION);
    shown.removeFirst();
    if (answers != QStringList{"No"})
        QCOMPARE(shown.takeFirst(), FILE_DIALOG);
    // Where the text goes on with what the system says (a folder's error, a client's words), the
    // expected text is its beginning.
    QCOMPARE(shown.size(), expected.size());
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(shown.at(i).startsWith(expected.at(i)), qPrintable(shown.at(i)));
    // The sizeLimit message names the folder below the scratch folder that could not be written
    // and ends with the reason and a sentence saying the backup file is not at fault.
    if (condition == "sizeLimit") {
        // The operation's temporary folder, and why it could not be written.
        QVERIFY2(shown.value(0).contains(QStringLiteral("dans le dossier %1/").arg(m_app.scratch().path())),
                 qPrintable(shown.value(0)));
        QVERIFY2(shown.value(0).endsWith(QStringLiteral(" (le fichier dépasse la taille permise). Le fichier "
                                                        "lui-même n'est pas en cause.")),
                 qPrintable(shown.value(0)));
    }
    // Only the last step's process is kept: none, the unpacking, or the client after it.
    const QList<QProcess*> kept = m_app.window()->findChildren<QProcess*>();
    // processes 1 means the kept process must be 7za, and 2 means it must be something else, the
    // client that ran after it.
    QCOMPARE(kept.size(), processes == 0 ? 0 : 1);
    if (processes > 0)
        QCOMPARE(QFileInfo(kept.first()->program()).baseName() == QLatin1String("7za"), processes == 1);
    QVERIFY2(m_app.scratch().entries().isEmpty(), qPrintable(m_app.scratch().entries().join(' ')));
}

void TestRestore::clientCrashGivesTwoBoxes() {
    // SLEEP(60) keeps the client running long enough for the search below to find it.
    startRestore(backup(QStringLiteral("slow.XELO"), QStringLiteral("slow.SQL"), "SELECT SLEEP(60);\n"));
    QProcess* client = nullptr;
    // The lambda runs on each attempt for up to 30 s and picks a running process whose program
    // ends in "mysql".
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QProcess* process : m_app.window()->findChildren<QProcess*>())
                if (process->program().endsWith(QStringLiteral("mysql")) &&
                    process->state() == QProcess::Running)
                    client = process;
            return client != nullptr;
        }(),
        30000);
    ::kill(pid_t(client->processId()), SIGSEGV);
    waitUntilIdle();

    // SIGSEGV makes QProcess report a crash; the exit code it then holds is read back rather than
    // fixed, and that box is expected twice, the second time with the note about an incomplete
    // database.
    const QString crashed = restoreFailed(QStringLiteral("Process crashed"), client->exitCode());
    // The second box, once the client has ended, says what the crash may have left behind.
    QCOMPARE(
        m_app.dialogs().boxes(),
        QStringList({QUESTION, FILE_DIALOG, crashed,
                     crashed + QStringLiteral("\n\nLa restauration s'est arrêtée en cours de route : la base "
                                              "de données peut maintenant être incomplète.")}));
    QVERIFY2(m_app.scratch().entries().isEmpty(), qPrintable(m_app.scratch().entries().join(' ')));
}

// A backup of the configured databases made by the backup chain, from its menu action.
void TestRestore::backUp(QMessageBox::StandardButton photosAnswer, QString* backupPath) {
    // The folder is not removed when this object goes, so the backup file outlives the function;
    // it lies inside m_fixtures, which removes it.
    QTemporaryDir destination(fixture(QStringLiteral("backup-XXXXXX")));
    destination.setAutoRemove(false);
    m_app.dialogs().answerFiles({destination.path()});
    // Only vendor 0 asks about photos; for other vendors the answer is not queued.
    if (AppSettings::getVendor() == 0)
        m_app.dialogs().answerButton(photosAnswer);
    m_app.window()->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesSauvegarder"))->trigger();
    // The backup turns busy only once its dump runs: its closing box tells when it has ended.
    const int asked = m_app.dialogs().shown().size();
    QTRY_VERIFY_WITH_TIMEOUT(m_app.dialogs().shown().size() > asked, 120000);
    waitUntilIdle();
    // Exactly one .XELO file must be in the new folder, so its name does not have to be guessed.
    const QStringList made = QDir(destination.path()).entryList({QStringLiteral("*.XELO")}, QDir::Files);
    QCOMPARE(m_app.dialogs().texts().last(), QStringLiteral("Sauvegarde effectuée avec succès."));
    QCOMPARE(made.size(), 1);
    // Cleared so that the boxes a test checks afterwards begin with the restore's question.
    m_app.dialogs().clear();
    *backupPath = destination.filePath(made.first());
}

void TestRestore::mysqlRoundTrip_data() {
    QTest::addColumn<bool>("leaveOutPhotos");
    QTest::addColumn<QString>("renameTo");
    QTest::newRow("whole backup") << false << QString();
    QTest::newRow("photos left out") << true << QString();
    // The restore must not rely on the backup's name or extension, which the user can change.
    QTest::newRow("renamed with another extension") << false << QStringLiteral("copie du lundi.bak");
}

void TestRestore::mysqlRoundTrip() {
    QFETCH(bool, leaveOutPhotos);
    QFETCH(QString, renameTo);
    QString error;
    QVERIFY2(m_suite.create(&error), qPrintable(error));
    QMap<QString, QString> expected = m_suite.checksums(&error);
    // The suite's six checksums are taken before the backup, and the restore must give back the
    // same map.
    QVERIFY2(error.isEmpty() && expected.size() == 6, qPrintable(error));
    if (leaveOutPhotos) {
        // The school years' photos tables come back empty; the common database keeps its own.
        expected["rst_2024_2025.photos"] = QStringLiteral("0");
        expected["rst-2025-2026.photos"] = QStringLiteral("0");
    }

    AppSettings::setDatabases(m_suite.databases());
    QString backupPath;
    // Yes to the photos question leaves the photos out, No keeps them.
    backUp(leaveOutPhotos ? QMessageBox::Yes : QMessageBox::No, &backupPath);
    QVERIFY(!backupPath.isEmpty());
    if (!renameTo.isEmpty()) {
        const QString renamed = QFileInfo(backupPath).dir().filePath(renameTo);
        QVERIFY(QFile::rename(backupPath, renamed));
        backupPath = renamed;
    }

    QString output;
    // An update, a delete, an added row and a dropped database: the restore must undo all four and
    // add nothing else.
    QVERIFY2(SuiteFixture::runSql("UPDATE veldin.personne SET nom = 'changé';\n"
                                  "DELETE FROM rst_2024_2025.photos;\n"
                                  "INSERT INTO rst_2024_2025.personne(mat, nom) VALUES ('X9999', 'intrus');\n"
                                  "DROP DATABASE `rst-2025-2026`;\n",
                                  &output, &error),
             qPrintable(error));

    startRestore(backupPath);
    waitUntilIdle();
    QCOMPARE(m_app.dialogs().texts().last(), QStringLiteral("Restauration effectuée avec succès."));
    QCOMPARE(m_suite.checksums(&error), expected);
    QVERIFY2(m_app.scratch().entries().isEmpty(), qPrintable(m_app.scratch().entries().join(' ')));
}

void TestRestore::hostilePasswords_data() {
    QTest::addColumn<QString>("password");
    // A blank password, then passwords with quotes, blanks, a backslash, a semicolon and a leading
    // dash that a command line could read as an option.
    QTest::newRow("blank") << QString();
    QTest::newRow("double quotes") << QStringLiteral("mot\"de\"passe");
    QTest::newRow("blanks inside and around") << QStringLiteral(" mot de passe ");
    QTest::newRow("quote, backslash, accent") << QStringLiteral("l'é\\lève;");
    QTest::newRow("leading dash") << QStringLiteral("-pP");
}

// The operations log in as root, and the shared server's root password cannot change while other
// tests use it: a server of this test's own gets each password, then a backup and a restore run.
void TestRestore::hostilePasswords() {
    QFETCH(QString, password);
    // A blank password needs no server: both actions must stop at their settings check, with no
    // process and nothing in the scratch folder.
    if (password.isEmpty()) {
        // Settings without a password are incomplete: both operations stop before any client starts,
        // which would otherwise ask for the password on its standard input.
        AppSettings::setPassword(password);
        m_app.window()->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesSauvegarder"))->trigger();
        startRestore(fixture(QStringLiteral("absent.XELO")));
        QCOMPARE(m_app.dialogs().boxes(),
                 QStringList({box("warning", "Xelo - Erreur", "Vous devez d'abord définir les paramètres."),
                              QUESTION, FILE_DIALOG,
                              box("warning", "Xelo - Restauration de la base de données",
                                  "Vous devez d'abord définir les paramètres du serveur.")}));
        QVERIFY(m_app.window()->findChildren<QProcess*>().isEmpty());
        QVERIFY2(m_app.scratch().entries().isEmpty(), qPrintable(m_app.scratch().entries().join(' ')));
        return;
    }
    // The private servers start once, on the first row with a password, and later rows reuse them;
    // cleanupTestCase stops them.
    if (!m_private) {
        m_private.emplace(fixture(QStringLiteral("private-XXXXXX")));
        QProcess start;
        start.start(QStringLiteral(TEST_SERVERS_SCRIPT), {QStringLiteral("start"), m_private->path()});
        QVERIFY(start.waitForFinished(90000));
        QVERIFY2(start.exitCode() == 0, start.readAllStandardError().constData());
        QFile env(m_private->filePath(QStringLiteral("servers.env")));
        QVERIFY(env.open(QIODevice::ReadOnly));
        // A line counts only if '=' comes after at least one character, and the value is
        // everything after the first '=', so a value may itself contain '='.
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                m_privateEnv[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
        }
        m_privatePassword = m_privateEnv.value(QStringLiteral("XELO_MARIADB_PASSWORD"));
    }
    // --no-defaults keeps option files out and -N drops column names; the lambda returns the
    // trimmed output, or "failed: " with the error, so comparing with an empty string checks that
    // a statement with no output succeeded.
    auto privateSql = [&](const QString& sql) {
        QProcess client;
        client.start(QStringLiteral("mysql"),
                     {QStringLiteral("--no-defaults"), QStringLiteral("-N"), QStringLiteral("-uroot"),
                      QStringLiteral("--password=") + m_privatePassword,
                      QStringLiteral("--socket=") + m_privateEnv.value(QStringLiteral("XELO_MARIADB_SOCKET")),
                      QStringLiteral("-e"), sql});
        client.waitForFinished(60000);
        return client.exitCode() == 0 ? QString::fromUtf8(client.readAllStandardOutput()).trimmed()
                                      : QStringLiteral("failed: ") + client.readAllStandardError();
    };
    // Backslashes are doubled, then single quotes, so l'é\lève; becomes l''é\\lève; inside the SQL
    // literal and reads back as the password itself.
    QString literal = password;
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("''"));
    QString change;
    for (const char* host : {"localhost", "127.0.0.1", "%"})
        change +=
            QStringLiteral("ALTER USER root@'%1' IDENTIFIED BY '%2';").arg(QLatin1String(host), literal);
    QCOMPARE(privateSql(change), QString());
    // From here privateSql logs in with the new password; a failed change above stops the row
    // before this.
    m_privatePassword = password;
    QCOMPARE(privateSql(
                 QStringLiteral("DROP DATABASE IF EXISTS rst_pw; CREATE DATABASE rst_pw CHARACTER SET utf8;"
                                "CREATE TABLE rst_pw.personne(mat varchar(30) PRIMARY KEY, nom varchar(60));"
                                "INSERT INTO rst_pw.personne VALUES ('E0001', 'Élodie');")),
             QString());

    // The application is pointed at the private MariaDB server, logs in as root with the password
    // under test and backs up only rst_pw.
    AppSettings::setVendor(0);
    AppSettings::setServer(m_privateEnv.value(QStringLiteral("XELO_MARIADB_HOST")));
    AppSettings::setPort(m_privateEnv.value(QStringLiteral("XELO_MARIADB_PORT")).toInt());
    AppSettings::setPassword(password);
    AppSettings::setDatabases({QStringLiteral("rst_pw")});
    QString backupPath;
    backUp(QMessageBox::No, &backupPath);
    QVERIFY(!backupPath.isEmpty());
    // The name is changed after the backup, so only a restore that logged in with this password
    // brings back the accented name.
    QCOMPARE(privateSql(QStringLiteral("UPDATE rst_pw.personne SET nom = 'changé'")), QString());

    startRestore(backupPath);
    waitUntilIdle();
    QCOMPARE(m_app.dialogs().texts().last(), QStringLiteral("Restauration effectuée avec succès."));
    QCOMPARE(privateSql(QStringLiteral("SELECT nom FROM rst_pw.personne")), QStringLiteral("Élodie"));
}

// A photo over the clients' default packet limit (16 MiB), on a server whose own limit allows it.
void TestRestore::mysqlLargePhoto() {
    QString error;
    QVERIFY2(m_suite.create(&error), qPrintable(error));
    // The server must accept the 20 MiB photo set below; otherwise the row fails here, before any
    // backup.
    QVERIFY2(serverQuery(0, QStringLiteral("SELECT @@global.max_allowed_packet >= 48 * 1024 * 1024")) == "1",
             "the test server's max_allowed_packet is below 48 MiB");
    QString output;
    // SHA2 gives 64 hex digits, UNHEX makes them 32 bytes, and 655360 copies give 20971520 bytes,
    // over the clients' default packet limit.
    QVERIFY2(SuiteFixture::runSql("UPDATE rst_2024_2025.photos SET photo = "
                                  "REPEAT(UNHEX(SHA2('photo', 256)), 655360) WHERE matricule = 'E0001';\n",
                                  &output, &error),
             qPrintable(error));
    QCOMPARE(serverQuery(0, QStringLiteral(
                                "SELECT LENGTH(photo) FROM rst_2024_2025.photos WHERE matricule = 'E0001'")),
             QStringLiteral("20971520"));
    const QMap<QString, QString> expected = m_suite.checksums(&error);

    AppSettings::setDatabases(m_suite.databases());
    QString backupPath;
    backUp(QMessageBox::No, &backupPath);
    QVERIFY(!backupPath.isEmpty());
    // The photo is overwritten after the backup, so the checksums match again only if the restore
    // sent the full 20 MiB row.
    QVERIFY2(SuiteFixture::runSql("UPDATE rst_2024_2025.photos SET photo = 'x';\n", &output, &error),
             qPrintable(error));

    startRestore(backupPath);
    waitUntilIdle();
    QCOMPARE(m_app.dialogs().texts().last(), QStringLiteral("Restauration effectuée avec succès."));
    QCOMPARE(m_suite.checksums(&error), expected);
}

void TestRestore::postgresRoundTrip() {
    // Every row of both tables, the one without a key included, as one digest per database.
    const QString digest = QStringLiteral(
        "SELECT md5((SELECT coalesce(string_agg(mat || '|' || nom || '|' || coalesce(encode(photo, 'hex'), "
        "'-'), ';' ORDER BY mat), '') FROM personne) || '#' || (SELECT coalesce(string_agg(texte, ';' "
        "ORDER BY texte), '') FROM notes))");
    // psql is given the test server's password through PGPASSWORD, -X skips the user's startup
    // file, and -At prints bare unaligned rows, so results compare as plain text.
    const TestServer server = TestServers::postgres();
    auto psql = [&](const QString& database, const QString& sql) {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), server.password);
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral("psql"),
                     {"-X", "-At", "-v", "ON_ERROR_STOP=1", "-h", server.host, "-p",
                      QString::number(server.port), "-U", server.user, "-d", database, "-c", sql});
        client.waitForFinished(60000);
        return client.exitCode() == 0 ? QString::fromUtf8(client.readAllStandardOutput()).trimmed()
                                      : QStringLiteral("failed: ") + client.readAllStandardError();
    };
    const QStringList databases = {QStringLiteral("rst_pg_a"), QStringLiteral("rst_pg_b")};
    QMap<QString, QString> before;
    for (const QString& database : databases) {
        // The result is not checked, as the database may not exist yet.
        psql("postgres", "DROP DATABASE IF EXISTS " + database);
        QCOMPARE(psql("postgres", "CREATE DATABASE " + database), QStringLiteral("CREATE DATABASE"));
        // The rows cover a doubled quote, a backslash, a NULL and an empty bytea; the database
        // name inside the first row makes the two digests differ, which the check after the
        // restore relies on.
        QCOMPARE(psql(database, "CREATE TABLE personne(mat varchar(30) PRIMARY KEY, nom text, photo bytea);"
                                "INSERT INTO personne VALUES ('E0001', 'Élodie " +
                                    database +
                                    "', '\\x00ff10'), ('E0002', 'N''Guessan', NULL), "
                                    "('E0003', 'Back\\slash', '\\x');"
                                    "CREATE TABLE notes(texte text);"
                                    "INSERT INTO notes VALUES ('absence'), ('retard')"),
                 QStringLiteral("CREATE TABLE\nINSERT 0 3\nCREATE TABLE\nINSERT 0 2"));
        before[database] = psql(database, digest);
    }

    TestServers::useServer(1);
    AppSettings::setDatabases(databases);
    QString backupPath;
    // The photos question is asked only on vendor 0, so no answer is given for PostgreSQL.
    backUp(QMessageBox::NoButton, &backupPath);
    QVERIFY(!backupPath.isEmpty());

    // Changed, added to, dropped: the restore must give back the backup, and nothing else.
    QCOMPARE(psql("rst_pg_a", "UPDATE personne SET nom = 'changé' WHERE mat = 'E0001';"
                              "INSERT INTO personne VALUES ('X9999', 'intrus', NULL);"
                              "INSERT INTO notes VALUES ('absence'), ('en trop')"),
             QStringLiteral("UPDATE 1\nINSERT 0 1\nINSERT 0 2"));
    // rst_pg_b is dropped outright, so the restore must make it again.
    QCOMPARE(psql("postgres", "DROP DATABASE rst_pg_b"), QStringLiteral("DROP DATABASE"));
    startRestore(backupPath);
    waitUntilIdle();
    // The file chooser is recorded with an empty text, between the question and the success box.
    QCOMPARE(m_app.dialogs().texts(),
             QStringList({CONFIRM_TEXT, QString(), QStringLiteral("Restauration effectuée avec succès.")}));
    for (const QString& database : databases)
        QCOMPARE(psql(database, digest), before.value(database));
    // Equal digests for both databases would let one restored into the other go unseen, so they
    // are required to differ.
    QVERIFY(before.value("rst_pg_a") != before.value("rst_pg_b"));
    QVERIFY2(m_app.scratch().entries().isEmpty(), qPrintable(m_app.scratch().entries().join(' ')));
}

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
