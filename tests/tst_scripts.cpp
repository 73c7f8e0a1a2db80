#include "appsettings.h"
#include "clientoutput.h"
#include "commandlines.h"
#include "constants.h"
#ifdef Q_OS_UNIX
#include "filesizelimit.h"
#endif
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "scripteddialogs.h"
#include "scriptrunner.h"
#include "serverquery.h"
#include "silentserver.h"
#include "testservers.h"
#include "windowtestfixture.h"

#include <QAction>
#include <QProgressBar>
#include <QScreen>
#include <QtTest>

#include <optional>

namespace {

const QString CODE_PROMPT = box(QStringLiteral("text"), QStringLiteral("Créer un patch"),
                                QStringLiteral("Veuillez saisir un mot de passe : "));
const QString OPEN_DIALOG = box(QStringLiteral("file"), QStringLiteral("Ouvrir"), QString());
const QString SCRIPT_DONE = box(QStringLiteral("information"), QStringLiteral("Xelo - Exécution d'un script"),
                                QStringLiteral("Exécution du script effectuée avec succès."));

QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray decrypted(const QString& path) {
    QTemporaryDir dir;
    decryptFile(path, dir.filePath(QStringLiteral("plain")), CRYPTO_PASSPHRASE);
    return fileContent(dir.filePath(QStringLiteral("plain")));
}

// Whether text is pattern, where one * stands for any run of characters.
bool matches(const QString& text, const QString& pattern) {
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    if (star < 0)
        return text == pattern;
    return text.size() >= pattern.size() - 1 && text.startsWith(pattern.left(star)) &&
           text.endsWith(pattern.mid(star + 1));
}

} // namespace

class TestScripts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void scriptCommandLine_data();
    void scriptCommandLine();
    void scriptForDatabase_data();
    void scriptForDatabase();
    void createPatchThenApplyIt();
    void patchWithEmoji();
    void refusals_data();
    void refusals();
    void patchThatDoesNotDecrypt_data();
    void patchThatDoesNotDecrypt();
    void createPatchFailureKeepsWhatWasThere_data();
    void createPatchFailureKeepsWhatWasThere();
    void noTemporaryFolder();
    void scriptOutcomes_data();
    void scriptOutcomes();
    void noisyFailureBoxFitsTheScreen();
    void postgresClientGivesUpOnSilentServer();

private:
    QString writeFile(const QString& name, const QByteArray& content);
    QString patch(const QString& name, const QByteArray& sql);
    void trigger(const char* action);

    QTemporaryDir m_fixtures;
    WindowTestFixture m_app;
};

void TestScripts::initTestCase() {
    XELO_REQUIRE_SERVERS();
}

void TestScripts::cleanupTestCase() {
    serverQuery(0, QStringLiteral("DROP DATABASE IF EXISTS tsc_patch"));
}

void TestScripts::init() {
    m_app.init();
    TestServers::useServer(0);
}

void TestScripts::cleanup() {
    m_app.cleanup();
}

QString TestScripts::writeFile(const QString& name, const QByteArray& content) {
    const QString path = m_fixtures.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString TestScripts::patch(const QString& name, const QByteArray& sql) {
    const QString plain = writeFile(name + QStringLiteral(".plain"), sql);
    encryptFile(plain, m_fixtures.filePath(name), CRYPTO_PASSPHRASE);
    return m_fixtures.filePath(name);
}

void TestScripts::trigger(const char* action) {
    m_app.window()->findChild<QAction*>(QString::fromLatin1(action))->trigger();
}

void TestScripts::scriptCommandLine_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("characterSet");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");

    // The connect timeout is passed, not shown; a blank password is shown as -p and passed as --password=.
    const QString mysql = platform::executableName(QStringLiteral("mysql"));
    const QStringList mysqlHead = {"--connect-timeout=10", "--default-character-set=utf8mb4", "-u", "root"};
    QTest::newRow("MySQL, common database")
        << 0 << "pw"
        << "veldin"
        << "utf8mb4"
        << "\"" + mysql +
               "\" --default-character-set=utf8mb4 -u root -ppw -h 127.0.0.1 -P 3306 --database=veldin"
        << mysqlHead + QStringList{"-ppw", "-h", "127.0.0.1", "-P", "3306", "--database=veldin"};
    QTest::newRow("MySQL, year database, older server")
        << 0 << "pw"
        << "bd_2024_2025"
        << "utf8"
        << "\"" + mysql +
               "\" --default-character-set=utf8 -u root -ppw -h 127.0.0.1 -P 3306 --database=bd_2024_2025"
        << QStringList{"--connect-timeout=10",
                       "--default-character-set=utf8",
                       "-u",
                       "root",
                       "-ppw",
                       "-h",
                       "127.0.0.1",
                       "-P",
                       "3306",
                       "--database=bd_2024_2025"};
    QTest::newRow("MySQL, blanks for a database, empty password")
        << 0 << ""
        << "   "
        << "utf8mb4"
        << "\"" + mysql + "\" --default-character-set=utf8mb4 -u root -p -h 127.0.0.1 -P 3306"
        << mysqlHead + QStringList{"--password=", "-h", "127.0.0.1", "-P", "3306"};
    QTest::newRow("MySQL, password with a blank and a quote is one argument")
        << 0 << "a b\"c"
        << ""
        << "utf8mb4"
        << "\"" + mysql + "\" --default-character-set=utf8mb4 -u root -pa b\"c -h 127.0.0.1 -P 3306"
        << mysqlHead + QStringList{"-pa b\"c", "-h", "127.0.0.1", "-P", "3306"};
    QTest::newRow("MySQL, a database named like an option stays inside its option")
        << 0 << "pw"
        << "--result-file=/tmp/x"
        << "utf8mb4"
        << "\"" + mysql +
               "\" --default-character-set=utf8mb4 -u root -ppw -h 127.0.0.1 -P 3306 "
               "--database=--result-file=/tmp/x"
        << mysqlHead +
               QStringList{"-ppw", "-h", "127.0.0.1", "-P", "3306", "--database=--result-file=/tmp/x"};
    QTest::newRow("PostgreSQL: no password, stops at the first error")
        << 1 << "pw"
        << "bd_2024_2025"
        << "utf8"
        << "\"" + PSQL_PATH + "\" -U postgres -h 127.0.0.1 -p 3306 -d bd_2024_2025 -v ON_ERROR_STOP=1"
        << QStringList{"-U",   "postgres", "-h",           "127.0.0.1", "-p",
                       "3306", "-d",       "bd_2024_2025", "-v",        "ON_ERROR_STOP=1"};
    QTest::newRow("PostgreSQL, a database named like connection settings is quoted")
        << 1 << "pw"
        << "host=elsewhere d'b\\"
        << "utf8"
        << "\"" + PSQL_PATH + "\" -U postgres -h 127.0.0.1 -p 3306 -d host=elsewhere d'b\\ -v ON_ERROR_STOP=1"
        << QStringList{"-U", "postgres",       "-h", "127.0.0.1",
                       "-p", "3306",           "-d", "dbname='host=elsewhere d\\'b\\\\'",
                       "-v", "ON_ERROR_STOP=1"};
    QTest::newRow("PostgreSQL without a database")
        << 1 << "pw"
        << " "
        << "utf8"
        << "\"" + PSQL_PATH + "\" -U postgres -h 127.0.0.1 -p 3306 -v ON_ERROR_STOP=1"
        << QStringList{"-U", "postgres", "-h", "127.0.0.1", "-p", "3306", "-v", "ON_ERROR_STOP=1"};
    QTest::newRow("unknown vendor") << 2 << "pw"
                                    << "veldin"
                                    << "utf8" << QString() << QStringList();
}

void TestScripts::scriptCommandLine() {
    QFETCH(int, vendor);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, characterSet);
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    const CommandLine command =
        ::scriptCommandLine(vendor, QStringLiteral("127.0.0.1"), 3306, password, database, characterSet);
    QCOMPARE(command.text(), text);
    QCOMPARE(command.arguments(), arguments);
}

void TestScripts::scriptForDatabase_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("line feeds") << QByteArray("USE [DATABASE];\nSELECT 1;\n")
                                << QByteArray("USE bd_2017_2018;\nSELECT 1;\n");
    QTest::newRow("carriage returns dropped")
        << QByteArray("USE [DATABASE];\r\nSELECT 1;\r\n") << QByteArray("USE bd_2017_2018;\nSELECT 1;\n");
    QTest::newRow("last line without an end")
        << QByteArray("SELECT 1;\nSELECT 2;") << QByteArray("SELECT 1;\nSELECT 2;\n");
    QTest::newRow("twice on a line, small letters left")
        << QByteArray("INSERT INTO [DATABASE].t VALUES ('[DATABASE]', '[database]');\n")
        << QByteArray("INSERT INTO bd_2017_2018.t VALUES ('bd_2017_2018', '[database]');\n");
    QTest::newRow("UTF-8 kept") << QByteArray("SELECT 'Élève à [DATABASE]';\n")
                                << QByteArray("SELECT 'Élève à bd_2017_2018';\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestScripts::scriptForDatabase() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    const QString in = writeFile(QStringLiteral("template.sql"), input);
    const QString out = writeFile(QStringLiteral("script.sql"), "old content, longer than the new one\n");
    QVERIFY(writeScriptForDatabase(in, out, QStringLiteral("bd_2017_2018")));
    QCOMPARE(fileContent(out), output);
    QVERIFY(!writeScriptForDatabase(m_fixtures.filePath(QStringLiteral("missing.sql")), out, QString()));
}

// The folder's own ".sql" ending stays: only the file's last extension changes.
void TestScripts::createPatchThenApplyIt() {
    serverQuery(0, QStringLiteral("DROP DATABASE IF EXISTS tsc_patch"));
    const QByteArray sql = "CREATE DATABASE tsc_patch CHARACTER SET utf8mb4;\r\n"
                           "CREATE TABLE tsc_patch.eleve (mat varchar(10) PRIMARY KEY, nom varchar(40));\r\n"
                           "INSERT INTO tsc_patch.eleve VALUES ('E1', 'Élève');\r\n";
    const QString sqlPath = writeFile(QStringLiteral("release.sql/update.SQL"), sql);
    const QString patchPath = m_fixtures.filePath(QStringLiteral("release.sql/update.patch"));
    writeFile(QStringLiteral("release.sql/update.patch"), "an older patch");

    m_app.dialogs().answerText(QStringLiteral("quillmar"));
    m_app.dialogs().answerFiles({sqlPath});
    trigger("actionBaseDeDonnesCreerPatch");
    QCOMPARE(m_app.dialogs().boxes(), QStringList({CODE_PROMPT, OPEN_DIALOG}));
    QCOMPARE(m_app.dialogs().fileRequests().value(0).filter, QStringLiteral("SQL File (*.sql)"));
    QCOMPARE(m_app.dialogs().fileRequests().value(0).fileMode, QFileDialog::ExistingFile);
    QStringList written = QDir(m_fixtures.filePath(QStringLiteral("release.sql"))).entryList(QDir::Files);
    written.sort();
    QCOMPARE(written, QStringList({"update.SQL", "update.patch"}));
    QCOMPARE(decrypted(patchPath), sql);

    // The patch chosen in capitals.
    const QString upperPath = m_fixtures.filePath(QStringLiteral("release.sql/UPDATE.PATCH"));
    QVERIFY(QFile::rename(patchPath, upperPath));
    m_app.dialogs().clear();
    m_app.dialogs().answerFiles({upperPath});
    trigger("actionBaseDeDonneesMettreAJour");
    QCOMPARE(m_app.dialogs().boxes(), QStringList({OPEN_DIALOG, SCRIPT_DONE}));
    QCOMPARE(m_app.dialogs().fileRequests().value(0).filter, QStringLiteral("PATCH File (*.patch)"));
    QCOMPARE(serverQuery(0, QStringLiteral("SELECT mat, nom FROM tsc_patch.eleve")),
             QStringLiteral("E1\tÉlève"));
    QVERIFY(
        m_app.window()->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesMettreAJour"))->isEnabled());
    QVERIFY(m_app.window()->findChild<QProgressBar*>(QStringLiteral("progressBar"))->isHidden());
}

// A character outside the basic plane reaches a utf8mb4 table whole.
void TestScripts::patchWithEmoji() {
    serverQuery(0, QStringLiteral("DROP DATABASE IF EXISTS tsc_patch"));
    const QByteArray name = QStringLiteral("Élève \U0001F600").toUtf8();
    const QString patchPath =
        patch(QStringLiteral("emoji.patch"),
              "CREATE DATABASE tsc_patch CHARACTER SET utf8mb4;\n"
              "CREATE TABLE tsc_patch.eleve (mat varchar(10) PRIMARY KEY, nom varchar(40));\n"
              "INSERT INTO tsc_patch.eleve VALUES ('E1', '" +
                  name + "');\n");
    m_app.dialogs().answerFiles({patchPath});
    trigger("actionBaseDeDonneesMettreAJour");
    QCOMPARE(m_app.dialogs().boxes(), QStringList({OPEN_DIALOG, SCRIPT_DONE}));
    QCOMPARE(serverQuery(0, QStringLiteral("SELECT HEX(nom) FROM tsc_patch.eleve")),
             QString::fromLatin1(name.toHex().toUpper()));
}

void TestScripts::refusals_data() {
    QTest::addColumn<QString>("action");
    // "text:<answer>", "cancel-text:<answer>", "file:<name in the fixtures>", "cancel-file"
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("expected");

    const char* create = "actionBaseDeDonnesCreerPatch";
    const char* apply = "actionBaseDeDonneesMettreAJour";
    const QString notSql = box(QStringLiteral("warning"), QStringLiteral("Invalid file."),
                               QStringLiteral("The file must be a valid sql file."));
    const QString notPatch = box(QStringLiteral("warning"), QStringLiteral("Invalid file."),
                                 QStringLiteral("The file must be a valid patch file."));
    QTest::newRow("access code in capitals")
        << create << QStringList{"text:QUILLMAR"} << QStringList{CODE_PROMPT};
    QTest::newRow("access code with a blank")
        << create << QStringList{"text:quillmar "} << QStringList{CODE_PROMPT};
    QTest::newRow("empty access code") << create << QStringList{"text:"} << QStringList{CODE_PROMPT};
    QTest::newRow("access code cancelled")
        << create << QStringList{"cancel-text:quillmar"} << QStringList{CODE_PROMPT};
    QTest::newRow("sql file dialog cancelled")
        << create << QStringList{"text:quillmar", "cancel-file"} << QStringList{CODE_PROMPT, OPEN_DIALOG};
    QTest::newRow("blank sql file name")
        << create << QStringList{"text:quillmar", "file: "} << QStringList{CODE_PROMPT, OPEN_DIALOG};
    QTest::newRow("not an sql file") << create << QStringList{"text:quillmar", "file:notes.sql.txt"}
                                     << QStringList{CODE_PROMPT, OPEN_DIALOG, notSql};
    QTest::newRow("patch dialog cancelled")
        << apply << QStringList{"cancel-file"} << QStringList{OPEN_DIALOG};
    QTest::newRow("blank patch name") << apply << QStringList{"file: "} << QStringList{OPEN_DIALOG};
    QTest::newRow("patch name with another ending")
        << apply << QStringList{"file:update.patch.bak"} << QStringList{OPEN_DIALOG, notPatch};
}

void TestScripts::refusals() {
    QFETCH(QString, action);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, expected);
    writeFile(QStringLiteral("notes.sql.txt"), "SELECT 1;\n");
    writeFile(QStringLiteral("update.patch.bak"), "SELECT 1;\n");
    const QStringList before = QDir(m_fixtures.path()).entryList(QDir::Files);

    for (const QString& answer : answers) {
        const QString value = answer.section(QLatin1Char(':'), 1);
        if (answer.startsWith(QStringLiteral("text:")))
            m_app.dialogs().answerText(value);
        else if (answer.startsWith(QStringLiteral("cancel-text:")))
            m_app.dialogs().answerText(value, false);
        else if (answer == QStringLiteral("cancel-file"))
            m_app.dialogs().cancelFiles();
        else
            m_app.dialogs().answerFiles({value.trimmed().isEmpty() ? value : m_fixtures.filePath(value)});
    }
    trigger(qPrintable(action));
    QCOMPARE(m_app.dialogs().boxes(), expected);
    QCOMPARE(QDir(m_fixtures.path()).entryList(QDir::Files), before);
    QVERIFY(m_app.window()->findChildren<QProcess*>().isEmpty());
}

void TestScripts::patchThatDoesNotDecrypt_data() {
    QTest::addColumn<QString>("patchPath");
    QTest::addColumn<int>("sizeLimit"); // 0: none
    // %1: the patch, %2: the scratch folder of the test; * stands for the name of the temporary folder.
    QTest::addColumn<QString>("expected");
    const QString damaged = QStringLiteral(
        "Impossible de déchiffrer le fichier %1 : il est endommagé ou ce n'est pas un patch valide.");
    const QString plain = writeFile(QStringLiteral("other.plain"), "SELECT 1;\n");
    encryptFile(plain, m_fixtures.filePath(QStringLiteral("other-key.patch")), QStringLiteral("another key"));
    QTest::newRow("another key") << m_fixtures.filePath(QStringLiteral("other-key.patch")) << 0 << damaged;
    QTest::newRow("plain SQL") << writeFile(QStringLiteral("plain.patch"), "SELECT 1;\n") << 0 << damaged;
    QTest::newRow("missing") << m_fixtures.filePath(QStringLiteral("missing.patch")) << 0
                             << QStringLiteral(
                                    "Impossible de lire le fichier %1 : le fichier ou le dossier est "
                                    "introuvable.");
    QDir().mkpath(m_fixtures.filePath(QStringLiteral("folder.patch")));
    QTest::newRow("a folder") << m_fixtures.filePath(QStringLiteral("folder.patch")) << 0
                              << QStringLiteral(
                                     "Impossible de lire le fichier %1 : c'est un dossier et non un "
                                     "fichier.");
#ifdef Q_OS_UNIX
    // A good patch that the temporary folder cannot take, as on a full disk.
    QTest::newRow("temporary folder cannot take the script")
        << patch(QStringLiteral("large.patch"), "SELECT '" + QByteArray(256 * 1024, 'x') + "';\n") << 16384
        << QStringLiteral(
               "Le fichier %1 n'a pas pu être déchiffré : impossible d'écrire dans le dossier %2/* "
               "(le fichier dépasse la taille permise). Le fichier lui-même n'est pas en cause.");
#endif
}

void TestScripts::patchThatDoesNotDecrypt() {
    QFETCH(QString, patchPath);
    QFETCH(int, sizeLimit);
    QFETCH(QString, expected);
    m_app.dialogs().answerFiles({patchPath});
    {
#ifdef Q_OS_UNIX
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit.emplace(rlim_t(sizeLimit));
#endif
        trigger("actionBaseDeDonneesMettreAJour");
    }
    const QStringList boxes = m_app.dialogs().boxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.first(), OPEN_DIALOG);
    const QString pattern = box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
                                QString(expected)
                                    .replace(QStringLiteral("%1"), QDir::toNativeSeparators(patchPath))
                                    .replace(QStringLiteral("%2"), m_app.scratch().path()));
    QVERIFY2(matches(boxes.last(), pattern), qPrintable(boxes.last()));
    // Nothing run, nothing left in the temporary folder.
    QVERIFY2(m_app.scratch().entries().isEmpty(), qPrintable(m_app.scratch().entries().join(' ')));
    QVERIFY(m_app.window()->findChildren<QProcess*>().isEmpty());
}

void TestScripts::createPatchFailureKeepsWhatWasThere_data() {
    QTest::addColumn<QString>("sqlPath");
    QTest::addColumn<QString>("patchPath");
    QTest::addColumn<int>("sizeLimit"); // 0: none
    QTest::addColumn<QString>("reason");

    const QString folder = m_fixtures.filePath(QStringLiteral("failing"));
    const QString native = QDir::toNativeSeparators(folder);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/blocked.patch"));
    writeFile(QStringLiteral("failing/blocked.sql"), "SELECT 1;\n");
    writeFile(QStringLiteral("failing/kept.patch"), "the patch of last year");
    QTest::newRow("script that cannot be read, patch kept")
        << folder + QStringLiteral("/kept.sql") << folder + QStringLiteral("/kept.patch") << 0
        << QStringLiteral(
               "le fichier %1/kept.sql ne peut pas être lu (le fichier ou le dossier est introuvable)")
               .arg(native);
    QTest::newRow("patch name taken by a folder")
        << folder + QStringLiteral("/blocked.sql") << folder + QStringLiteral("/blocked.patch") << 0
        << QStringLiteral(
               "le fichier %1/blocked.patch ne peut pas être écrit (c'est un dossier et non un fichier)")
               .arg(native);
#ifdef Q_OS_UNIX
    writeFile(QStringLiteral("failing/large.sql"), "SELECT '" + QByteArray(256 * 1024, 'x') + "';\n");
    writeFile(QStringLiteral("failing/large.patch"), "the large patch of last year");
    QTest::newRow("disk full part way, patch kept")
        << folder + QStringLiteral("/large.sql") << folder + QStringLiteral("/large.patch") << 16384
        << QStringLiteral(
               "le dossier %1 ne peut pas recevoir le fichier (le fichier dépasse la taille permise)")
               .arg(native);
#endif
}

void TestScripts::createPatchFailureKeepsWhatWasThere() {
    QFETCH(QString, sqlPath);
    QFETCH(QString, patchPath);
    QFETCH(int, sizeLimit);
    QFETCH(QString, reason);
    const QDir folder(m_fixtures.filePath(QStringLiteral("failing")));
    const QStringList before = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QByteArray kept = fileContent(patchPath);

    m_app.dialogs().answerText(QStringLiteral("quillmar"));
    m_app.dialogs().answerFiles({sqlPath});
    {
#ifdef Q_OS_UNIX
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit.emplace(rlim_t(sizeLimit));
#endif
        trigger("actionBaseDeDonnesCreerPatch");
    }
    QCOMPARE(m_app.dialogs().boxes().size(), 3);
    QCOMPARE(m_app.dialogs().boxes().last(), box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
                                                 QStringLiteral("Impossible de créer le patch %1 : %2")
                                                     .arg(QDir::toNativeSeparators(patchPath), reason)));
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(fileContent(patchPath), kept);
}

void TestScripts::noTemporaryFolder() {
    const QString notAFolder = writeFile(QStringLiteral("not-a-folder"), "x");
    const QString patchPath = patch(QStringLiteral("harmless.patch"), "SELECT 1;\n");
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    m_app.dialogs().answerFiles({patchPath});
    trigger("actionBaseDeDonneesMettreAJour");
    qputenv("TMPDIR", QFile::encodeName(m_app.scratch().path()));
    QCOMPARE(m_app.dialogs().boxes().size(), 2);
    QVERIFY2(m_app.dialogs().boxes().last().startsWith(
                 box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
                     QStringLiteral("Impossible de créer un dossier temporaire : "))),
             qPrintable(m_app.dialogs().boxes().last()));
    QVERIFY(m_app.window()->findChildren<QProcess*>().isEmpty());
}

void TestScripts::scriptOutcomes_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<bool>("clientMissing");
    QTest::addColumn<QString>("expected");   // the box after the file dialog; "..." ends a prefix
    QTest::addColumn<QString>("clientSays"); // in the box: the client's own words

    const QString failed =
        box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
            QStringLiteral("Une erreur est survenue lors de l'exécution du script.' : ..."));
    QTest::newRow("MySQL script fails")
        << 0 << QByteArray("SELECT * FROM tsc_nowhere.nothing;\n") << false << failed
        << QStringLiteral("ERROR 1146 (42S02) at line 1: Table 'tsc_nowhere.nothing' doesn't exist");
    QTest::newRow("PostgreSQL script runs with PGPASSWORD")
        << 1 << QByteArray("CREATE TABLE tsc_pg_probe (x int);\nDROP TABLE tsc_pg_probe;\n") << false
        << SCRIPT_DONE << QString();
    QTest::newRow("PostgreSQL script fails before its end")
        << 1 << QByteArray("SELECT * FROM tsc_nowhere;\nSELECT 1;\n") << false << failed
        << QStringLiteral("relation \"tsc_nowhere\" does not exist");
    QTest::newRow("client cannot start")
        << 0 << QByteArray("SELECT 1;\n") << true
        << box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
               QStringLiteral("Une erreur est survenue lors de l'exécution du script : ..."))
        << QString();
}

void TestScripts::scriptOutcomes() {
    QFETCH(int, vendor);
    QFETCH(QByteArray, sql);
    QFETCH(bool, clientMissing);
    QFETCH(QString, expected);
    QFETCH(QString, clientSays);
    TestServers::useServer(vendor);
    const QString patchPath = patch(QStringLiteral("outcome.patch"), sql);
    const QByteArray path = qgetenv("PATH");
    if (clientMissing)
        qputenv("PATH", QFile::encodeName(m_fixtures.filePath(QStringLiteral("empty"))));
    m_app.dialogs().answerFiles({patchPath});
    trigger("actionBaseDeDonneesMettreAJour");
    qputenv("PATH", path);

    QCOMPARE(m_app.dialogs().boxes().size(), 2);
    if (expected.endsWith(QStringLiteral("...")))
        QVERIFY2(m_app.dialogs().boxes().last().startsWith(expected.chopped(3)) &&
                     m_app.dialogs().boxes().last().size() > expected.size(),
                 qPrintable(m_app.dialogs().boxes().last()));
    else
        QCOMPARE(m_app.dialogs().boxes().last(), expected);
    QVERIFY2(m_app.dialogs().boxes().last().contains(clientSays), qPrintable(m_app.dialogs().boxes().last()));
    QVERIFY(
        m_app.window()->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesMettreAJour"))->isEnabled());
}

// A PostgreSQL script that raises a flood of notices and then fails: its box ends with the error and,
// shown as the Qt box would be, fits on the screen.
void TestScripts::noisyFailureBoxFitsTheScreen() {
    TestServers::useServer(1);
    const QString patchPath =
        patch(QStringLiteral("noisy.patch"),
              "DO $$ BEGIN FOR i IN 1..100000 LOOP RAISE NOTICE 'tsc notice %', i; END LOOP; END $$;\n"
              "SELECT 1 / 0;\n");
    m_app.dialogs().answerFiles({patchPath});
    trigger("actionBaseDeDonneesMettreAJour");

    QCOMPARE(m_app.dialogs().shown().size(), 2);
    const ScriptedDialogs::Shown shown = m_app.dialogs().shown().last();
    QCOMPARE(shown.kind, QStringLiteral("critical"));
    const QString opening = QStringLiteral("Une erreur est survenue lors de l'exécution du script.' : \n…\n");
    QVERIFY2(shown.text.startsWith(opening), qPrintable(shown.text.left(200)));
    const QStringList lines = shown.text.split(QLatin1Char('\n'));
    QVERIFY2(lines.last().endsWith(QStringLiteral("ERROR:  division by zero")), qPrintable(lines.last()));
    QVERIFY2(lines.size() <= 2 + ClientOutput::BOX_LINES, qPrintable(QString::number(lines.size())));
    QVERIFY(lines.at(2).contains(QStringLiteral("NOTICE:  tsc notice ")));

    QMessageBox box(QMessageBox::Critical, shown.title, shown.text, QMessageBox::Ok);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QRect screen = box.screen()->availableGeometry();
    QVERIFY2(box.frameGeometry().height() <= screen.height() && box.frameGeometry().width() <= screen.width(),
             qPrintable(QStringLiteral("box %1 x %2, screen %3 x %4")
                            .arg(box.frameGeometry().width())
                            .arg(box.frameGeometry().height())
                            .arg(screen.width())
                            .arg(screen.height())));
}

// psql takes PGCONNECT_TIMEOUT: against a server that takes the connection and never answers it gives up
// by itself, well before the listener drops the connection, and the run ends with its box.
void TestScripts::postgresClientGivesUpOnSilentServer() {
    SilentServer silent(std::chrono::seconds(3 * CLIENT_CONNECT_TIMEOUT));
    TestServers::useServer(1);
    AppSettings::setPort(silent.port());
    m_app.dialogs().answerFiles({patch(QStringLiteral("silent.patch"), "SELECT 1;\n")});
    trigger("actionBaseDeDonneesMettreAJour");

    QCOMPARE(m_app.dialogs().boxes().size(), 2);
    QVERIFY2(m_app.dialogs().boxes().last().startsWith(
                 box(QStringLiteral("critical"), QStringLiteral("Xelo - Erreur"),
                     QStringLiteral("Une erreur est survenue lors de l'exécution du script.' : \npsql: "))),
             qPrintable(m_app.dialogs().boxes().last()));
    QCOMPARE(silent.accepted(), 1);
    QCOMPARE(silent.dropped(), 0);
}

QTEST_MAIN(TestScripts)
#include "tst_scripts.moc"
