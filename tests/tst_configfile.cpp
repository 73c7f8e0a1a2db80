/*
 * Tests writing the client configuration file config_veldin.ini, both directly through
 * writeClientConfig and writeSettingsFile and through the main window's generate action driven by
 * scripted dialogs. Each test gets a new window from WindowTestFixture with PromptDialogs and a
 * new temporary folder, and cleanup removes both. Values are checked by decrypting every key with
 * DB_ROOT_PASSWORD and comparing against the six entries the program writes, after keys that
 * belong to others are taken out. Unix-only tests cap the file size, mount a small disk, and add
 * links, modes and owners. They check that a failed save leaves the old file byte for byte and
 * that a successful one keeps the file's link, mode, owner and foreign keys.
 */
#include "appsettings.h"
#include "clientconfig.h"
#include "configcipher.h"
#include "constants.h"
#ifdef Q_OS_UNIX
#include "filesizelimit.h"
#endif
#include "mainwindow.h"
#include "scripteddialogs.h"
#include "settingsfilewrite.h"
#ifdef Q_OS_LINUX
#include "smalldisk.h"
#endif
#include "windowtestfixture.h"

#include <QAction>
#include <QSettings>
#include <QtTest>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Also keeps the initial text of each prompt.
class PromptDialogs : public ScriptedDialogs {
public:
    // Filled in call order; generate expects exactly one entry, the configured server.
    QStringList initialTexts;
    QString getText(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                    const QString& text, bool* ok) override {
        initialTexts << text;
        // Delegates so the scripted answer and its accepted flag still apply.
        return ScriptedDialogs::getText(parent, title, label, mode, text, ok);
    }
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file and an empty one compare
    // alike.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every key of the file with its value decrypted.
QMap<QString, QString> decryptedValues(const QString& path) {
    // Every key is decrypted, foreign ones included. Callers remove keys that are not the
    // program's before comparing.
    QSettings file(path, QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString& key : file.allKeys())
        values.insert(key, aesDecryptString(file.value(key).toString(), DB_ROOT_PASSWORD));
    return values;
}

QMap<QString, QString> expectedValues(const QString& server, const QString& port, const QString& password,
                                      const QDate& date = QDate::currentDate()) {
    // The six keys the program writes. The install date uses dd/MM/yyyy, so 5 March 2024 becomes
    // "05/03/2024".
    return {{"database/name", "veldin"},     {"database/server", server},
            {"database/port", port},         {"database/user", "root"},
            {"database/password", password}, {"application/install", date.toString("dd/MM/yyyy")}};
}

QStringList entries(const QString& folder) {
    // Hidden and system entries are listed too, so a scratch file left by a save would show.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

class TestConfigFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writeClientConfig();
    void writeFailures_data();
    void writeFailures();
    void existingFileKeepsOtherKeys();
    void generate_data();
    void generate();
    void refusals_data();
    void refusals();
    void unwritableFolder();
    void existingFileUpdated_data();
    void existingFileUpdated();
#ifdef Q_OS_UNIX
    void fullDiskKeepsFile_data();
    void fullDiskKeepsFile();
    void savedFileKeepsWhatItWas_data();
    void savedFileKeepsWhatItWas();
    void otherProgramsChangeKept();
#endif

private:
    void setSettings(const QString& server, int port, const QString& password, const QString& destination);

    WindowTestFixture m_app;
    // Held in an optional so init can make a new folder for each test function, not one for the
    // whole object.
    std::optional<QTemporaryDir> m_folder;
};

void TestConfigFile::init() {
    // A new PromptDialogs for each test, so recorded prompts and queued answers never carry over.
    m_app.init(std::make_unique<PromptDialogs>());
    m_folder.emplace();
}

void TestConfigFile::cleanup() {
    // Resetting the optional deletes the folder and whatever the test left in it.
    m_folder.reset();
    m_app.cleanup();
}

void TestConfigFile::setSettings(const QString& server, int port, const QString& password,
                                 const QString& destination) {
    AppSettings::setServer(server);
    AppSettings::setPort(port);
    AppSettings::setPassword(password);
    AppSettings::setDestination(destination);
}

void TestConfigFile::writeClientConfig() {
    const QString path = clientConfigFilePath(m_folder->path());
    QCOMPARE(path, m_folder->path() + "/config_veldin.ini");
    const QDate date(2024, 3, 5);
    // An explicit date makes the install value reproducible.
    const ClientConfigWrite written = ::writeClientConfig(path, "10.0.0.7", "3316", "mötdepässe", date);
    QCOMPARE(written.fileName, path);
    QCOMPARE(written.error, QString());
    QCOMPARE(decryptedValues(path), expectedValues("10.0.0.7", "3316", "mötdepässe", date));

    // The stored texts are the cipher's own, and an empty value stays an empty string.
    QSettings file(path, QSettings::IniFormat);
    // The stored text is exactly the cipher's output, which can be compared only because the
    // cipher is deterministic.
    QCOMPARE(file.value("database/server").toString(), aesEncryptString("10.0.0.7", DB_ROOT_PASSWORD));
    QCOMPARE(file.value("application/install").toString(), aesEncryptString("05/03/2024", DB_ROOT_PASSWORD));
    ::writeClientConfig(path, "10.0.0.7", "3316", QString(), date);
    // sync reloads the file, so this QSettings object sees the second write.
    file.sync();
    QCOMPARE(file.value("database/password"), QVariant(QString()));
    // The raw bytes show the empty value as a bare "password=" line.
    QVERIFY(readAll(path).contains("password=\n"));

    // Same day, same values: the same file.
    const QString other = m_folder->filePath("other.ini");
    ::writeClientConfig(other, "10.0.0.7", "3316", QString(), date);
    // Same inputs and same date give byte-identical files, since nothing random enters the cipher
    // or the layout.
    QCOMPARE(readAll(other), readAll(path));
}

// Paths the file cannot be written at, even by root; %1 is the scratch folder.
void TestConfigFile::writeFailures_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("room"); // bytes a file may take, 0: no limit

    // The test body creates "fichier" as an ordinary file, so nothing can be created under it.
    QTest::newRow("parent is a file") << "%1/fichier/config_veldin.ini"
                                      << "%1/fichier n'est pas un dossier." << 0;
    // QSettings makes a missing folder, not one under a file.
    QTest::newRow("parent cannot be made")
        << "%1/fichier/sous/config_veldin.ini"
        << "Le dossier %1/fichier/sous n'existe pas et ne peut pas être créé." << 0;
    // The test body creates "dossier" as a folder, so the write would land on a folder.
    QTest::newRow("path is a folder") << "%1/dossier"
                                      << "%1/dossier est un dossier." << 0;
#ifdef Q_OS_UNIX
    // Qt puts the part that was written in place and reports no error.
    QTest::newRow("disk full part way") << "%1/config_veldin.ini"
                                        << "Le fichier n'a pas pu être écrit : le fichier dépasse la taille "
                                           "permise."
                                        << 100;
#endif
}

void TestConfigFile::writeFailures() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    QFETCH(int, room);
    {
        // The file is closed at the end of the block, before any write is tried.
        QFile file(m_folder->filePath("fichier"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(m_folder->path()).mkdir("dossier"));
    path = path.arg(m_folder->path());

    ClientConfigWrite written;
    {
#ifdef Q_OS_UNIX
        // The limit object shares a block with the write, so it is destroyed right after the
        // write, before the checks read files.
        std::optional<FileSizeLimit> limit;
        if (room > 0)
            limit.emplace(rlim_t(room));
#endif
        written = ::writeClientConfig(path, "10.0.0.7", "3316", "pw");
    }
    // The file name is reported even on failure. No file is left at the path, not even the part
    // that was written.
    QCOMPARE(written.fileName, path);
    QCOMPARE(written.error, error.arg(m_folder->path()));
    QVERIFY(!QFileInfo(path).isFile());
}

void TestConfigFile::existingFileKeepsOtherKeys() {
    const QString path = clientConfigFilePath(m_folder->path());
    {
        QSettings file(path, QSettings::IniFormat);
        file.setValue("database/server", "ancien");
        file.setValue("application/theme", "bleu");
    }
    ::writeClientConfig(path, "srv", "3306", "pw");
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value("application/theme").toString(), QString("bleu"));
    QCOMPARE(aesDecryptString(file.value("database/server").toString(), DB_ROOT_PASSWORD), QString("srv"));
}

void TestConfigFile::generate_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("typed");

    QTest::newRow("typed address") << "127.0.0.1" << 3316 << "4817tamrix"
                                   << "/var/backups"
                                   << "192.168.1.20";
    QTest::newRow("blanks kept") << "db" << 3306 << "pw"
                                 << ""
                                 << "  serveur.lycee  ";
    QTest::newRow("blanks only") << "db" << 3306 << "pw"
                                 << ""
                                 << "   ";
    // No settings: the port becomes "0" through QString::number. The chooser and prompt still
    // show, with an empty prompt text.
    QTest::newRow("no settings loaded") << "" << 0 << ""
                                        << ""
                                        << "école.example";
}

void TestConfigFile::generate() {
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(QString, destination);
    QFETCH(QString, typed);
    setSettings(server, port, password, destination);

    // The chooser returns the temporary folder and the prompt returns the typed text.
    m_app.dialogs().answerFiles({m_folder->path()});
    m_app.dialogs().answerText(typed);
    const QString path = m_folder->path() + "/config_veldin.ini";
    // The action must log the file path at debug level. An expected message that never comes also
    // fails the test.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(path));
    m_app.window()->findChild<QAction*>("actionGenerateConfigFile")->trigger();

    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "text"}));
    // value(0) gives a default request if the chooser was never asked, so the checks fail instead
    // of crashing.
    const FileDialogRequest request = m_app.dialogs().fileRequests().value(0);
    QCOMPARE(request.caption, QString());
    QCOMPARE(request.filter, QString());
    // The chooser opens in the configured destination, an empty string when none is set.
    QCOMPARE(request.directory, destination);
    QCOMPARE(request.fileMode, QFileDialog::Directory);
    QVERIFY(request.setViewMode);
    QCOMPARE(request.viewMode, QFileDialog::Detail);
    QCOMPARE(m_app.dialogs().shown().at(1).title, QString("Créer le fichier de configuration"));
    QCOMPARE(m_app.dialogs().shown().at(1).text,
             QString("Veuillez saisir L'adresse IP ou le nom de domaine du serveur : "));
    QCOMPARE(m_app.dialogs<PromptDialogs>().initialTexts, QStringList{server});

    // The typed address is stored as it was typed, blanks included. Even a blanks-only address is
    // accepted and written.
    QCOMPARE(decryptedValues(path), expectedValues(typed, QString::number(port), password));
    // The settings are read, never changed.
    QCOMPARE(AppSettings::getServer(), server);
}

void TestConfigFile::refusals_data() {
    QTest::addColumn<bool>("chooserAccepted");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("promptAccepted");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("kinds");

    // Each row stops the action at a different point; none may write anything in the folder.
    QTest::newRow("chooser cancelled") << false << "" << false << "" << QStringList{"file"};
    // A folder of blanks only is refused before the prompt is shown.
    QTest::newRow("blank folder") << true << "  " << false << "" << QStringList{"file"};
    QTest::newRow("prompt cancelled") << true << "" << false << "10.0.0.1" << QStringList{"file", "text"};
    QTest::newRow("empty address") << true << "" << true << "" << QStringList{"file", "text"};
}

void TestConfigFile::refusals() {
    QFETCH(bool, chooserAccepted);
    QFETCH(QString, chosen);
    QFETCH(bool, promptAccepted);
    QFETCH(QString, typed);
    QFETCH(QStringList, kinds);
    setSettings("127.0.0.1", 3316, "pw", m_folder->path());

    if (!chooserAccepted)
        m_app.dialogs().cancelFiles();
    else
        m_app.dialogs().answerFiles({chosen.isEmpty() ? m_folder->path() : chosen});
    // The prompt gets an answer only in rows where it is expected to appear.
    if (kinds.contains("text"))
        m_app.dialogs().answerText(typed, promptAccepted);
    m_app.window()->findChild<QAction*>("actionGenerateConfigFile")->trigger();

    QCOMPARE(m_app.dialogs().kinds(), kinds);
    QVERIFY(QDir(m_folder->path()).isEmpty());
}

// A folder the file cannot be created in: nothing written, a box names the file and why, and the debug
// line still names the file.
void TestConfigFile::unwritableFolder() {
    setSettings("127.0.0.1", 3316, "pw", QString());
    // blocker is an ordinary file, so the chosen "folder" is not one.
    const QString blocker = m_folder->filePath("pas-un-dossier");
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_app.dialogs().answerFiles({blocker});
    m_app.dialogs().answerText("127.0.0.1");
    // The debug line names the intended file even though the write fails.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(blocker + "/config_veldin.ini"));
    m_app.window()->findChild<QAction*>("actionGenerateConfigFile")->trigger();

    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "text", "critical"}));
    QCOMPARE(m_app.dialogs().shown().at(2).title, QString("Xelo - Erreur"));
    QCOMPARE(m_app.dialogs().shown().at(2).text,
             QString("Impossible d'écrire le fichier de configuration :\n%1\n%2 n'est pas un dossier.")
                 .arg(blocker + "/config_veldin.ini", blocker));
    // Only the blocker is left, and it is still empty: the failed write touched nothing.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"pas-un-dossier"});
    QVERIFY(readAll(blocker).isEmpty());
}

void TestConfigFile::existingFileUpdated_data() {
    QTest::addColumn<QByteArray>("existing");
    // Keys that are not the program's, with their values, as they must read after the write.
    QTest::addColumn<QVariantMap>("others");

    // Every value of the existing file is "ancien", encrypted the program's way.
    const QString old = aesEncryptString("ancien", DB_ROOT_PASSWORD);
    // As Notepad saves it ("UTF-8 with BOM"), with the program's own keys only.
    QTest::newRow("byte-order mark, CRLF")
        << "\xEF\xBB\xBF" +
               QString("[database]\r\nname=%1\r\nserver=%1\r\nport=%1\r\nuser=%1\r\npassword=%1\r\n\r\n"
                       "[application]\r\ninstall=%1\r\n")
                   .arg(old)
                   .toUtf8()
        << QVariantMap();
    // Foreign keys include one with a blank in its name, one with a non-ASCII name and a whole
    // extra section. Each must read back unchanged.
    QTest::newRow("keys of its own")
        << QString("[database]\nnom ecole=Lycee de la Colline\nserver=%1\n\n[application]\nclé=valeur\n\n"
                   "[ecole]\ntheme=bleu\n")
               .arg(old)
               .toUtf8()
        << QVariantMap{{"database/nom ecole", "Lycee de la Colline"},
                       {"application/clé", "valeur"},
                       {"ecole/theme", "bleu"}};
}

// A file the administrator had (edited by hand, saved by another editor) takes the six new values and
// keeps everything else; nothing is said to have failed.
void TestConfigFile::existingFileUpdated() {
    QFETCH(QByteArray, existing);
    QFETCH(QVariantMap, others);
    const QString path = clientConfigFilePath(m_folder->path());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing);
    }
    setSettings("127.0.0.1", 3316, "pw", QString());
    m_app.dialogs().answerFiles({m_folder->path()});
    m_app.dialogs().answerText("192.168.1.20");
    m_app.window()->findChild<QAction*>("actionGenerateConfigFile")->trigger();
    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "text"}));
    QMap<QString, QString> values = decryptedValues(path);
    // Foreign keys are removed before comparing the six values, then each is checked undecrypted
    // through QSettings.
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        values.remove(it.key());
    QCOMPARE(values, expectedValues("192.168.1.20", "3316", "pw"));
    const QSettings file(path, QSettings::IniFormat);
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        QCOMPARE(file.value(it.key()), it.value());
}

#ifdef Q_OS_UNIX
void TestConfigFile::fullDiskKeepsFile_data() {
    QTest::addColumn<int>("share"); // the part of the file a file may take, in percent
    QTest::newRow("no room") << 0;
    QTest::newRow("room for a part") << 50;
}

// A disk that cannot take the new file: the one there was stays byte for byte, and the box gives the
// cause the system gave.
void TestConfigFile::fullDiskKeepsFile() {
    QFETCH(int, share);
    const QString path = clientConfigFilePath(m_folder->path());
    // A first file written with "ancien" values; it must be over 100 bytes so that 50% still
    // leaves room for part of the new one.
    QCOMPARE(::writeClientConfig(path, "ancien", "3306", "ancien").error, QString());
    const QByteArray before = readAll(path);
    QVERIFY(before.size() > 100);
    setSettings("127.0.0.1", 3316, "pw", QString());
    m_app.dialogs().answerFiles({m_folder->path()});
    m_app.dialogs().answerText("192.168.1.20");
    {
        // The cap is size × share / 100, so "no room" gives 0 bytes and "room for a part" gives
        // half the old size. It holds only while the action runs.
        const FileSizeLimit full{rlim_t(before.size() * share / 100)};
        m_app.window()->findChild<QAction*>("actionGenerateConfigFile")->trigger();
    }

    QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "text", "critical"}));
    QCOMPARE(m_app.dialogs().shown().at(2).text,
             QString("Impossible d'écrire le fichier de configuration :\n%1\nLe fichier n'a pas pu être "
                     "écrit : le fichier dépasse la taille permise.")
                 .arg(path));
    // Byte-identical old file, and no other entry in the folder: no partial or scratch file is
    // left.
    QCOMPARE(readAll(path), before);
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"config_veldin.ini"});
}

void TestConfigFile::savedFileKeepsWhatItWas_data() {
    QTest::addColumn<bool>("linked"); // the file in the chosen folder is a link to one in another folder
    QTest::addColumn<int>("room"); // bytes left on a disk of its own that holds the file, 0: an ordinary disk
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("owner");     // user and group given to the file, -1: the process's own
    QTest::addColumn<QString>("cause"); // in the box, empty when saved

    // The file takes three pages: the new file fits in four beside the old one, not in one.
    const int page = 4096;
    QTest::newRow("link") << true << 0 << 0644 << -1 << QString();
#ifdef Q_OS_LINUX
    QTest::newRow("link to a nearly full disk") << true << 4 * page << 0644 << -1 << QString();
    QTest::newRow("link to a full disk") << true << page << 0644 << -1 << QString("le disque est plein");
    QTest::newRow("mode 0640 on a nearly full disk") << false << 4 * page << 0640 << -1 << QString();
#endif
    QTest::newRow("another user's file") << false << 0 << 0640 << 65534 << QString();
    // Root may write it, but its owner made it read-only.
    QTest::newRow("read-only file") << false << 0 << 0444 << -1 << QString("accès refusé");
}

// A save leaves the file what it was: a link stays a link to the file that takes the values, the file keeps
// its mode and owner, and no scratch file stays in either folder. A refused save changes nothing.
void TestConfigFile::savedFileKeepsWhatItWas() {
    QFETCH(bool, linked);
    QFETCH(int, room);
    QFETCH(int, mode);
    QFETCH(int, owner);
    QFETCH(QString, cause);
    // Giving a file to another user needs root, so that row is skipped for ordinary users.
    if (owner >= 0 && ::geteuid() != 0)
        QSKIP("Only root may give a file to another user");
    const QString chosen = m_folder->filePath("choisi");
    // When linked, the real file lives in "ailleurs" and the chosen folder holds only a link to
    // it.
    const QString home = linked ? m_folder->filePath("ailleurs") : chosen;
    QVERIFY(QDir().mkpath(chosen) && QDir().mkpath(home));
#ifdef Q_OS_LINUX
    std::optional<SmallDisk> disk;
    if (room > 0) {
        // A 256 KiB disk mounted on the real file's folder. The row is skipped where mounting is
        // not allowed.
        disk.emplace(home, 256 * 1024);
        if (!disk->mounted())
            QSKIP("No right to mount a disk here");
    }
#endif
    const QString file = clientConfigFilePath(home);
    // A large foreign key that must survive the save and that makes the file span several pages.
    const QString notes(10000, 'n');
    {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(QString("[database]\nserver=%1\n\n[ecole]\nnotes=%2\n")
                           .arg(aesEncryptString("ancien", DB_ROOT_PASSWORD), notes)
                           .toUtf8());
    }
    const QByteArray encoded = QFile::encodeName(file);
    // The mode and owner are set before the save, and was records them for the comparison
    // afterwards.
    QCOMPARE(::chmod(encoded.constData(), mode_t(mode)), 0);
    if (owner >= 0)
        QCOMPARE(::chown(encoded.constData(), uid_t(owner), gid_t(owner)), 0);
    if (linked)
        QVERIFY(QFile::link(file, clientConfigFilePath(chosen)));
    const QByteArray before = readAll(file);
    struct stat was {};
    QCOMPARE(::stat(encoded.constData(), &was), 0);
#ifdef Q_OS_LINUX
    if (disk)
        QVERIFY(disk->fillUpTo(room));
#endif

    setSettings("127.0.0.1", 3316, "pw", QString());
    m_app.dialogs().answerFiles({chosen});
    m_app.dialogs().answerText("192.168.1.20");
    m_app.window()->findChild<QAction*>("actionGenerateConfigFile")->trigger();

    if (cause.isEmpty()) {
        QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "text"}));
        QMap<QString, QString> values = decryptedValues(file);
        values.remove("ecole/notes");
        QCOMPARE(values, expectedValues("192.168.1.20", "3316", "pw"));
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("ecole/notes").toString(), notes);
    } else {
        QCOMPARE(m_app.dialogs().kinds(), QStringList({"file", "text", "critical"}));
        QCOMPARE(m_app.dialogs().shown().at(2).text,
                 QString("Impossible d'écrire le fichier de configuration :\n%1\nLe fichier n'a pas pu être "
                         "écrit : %2.")
                     .arg(clientConfigFilePath(chosen), cause));
        // A refused save leaves the real file byte for byte as before.
        QCOMPARE(readAll(file), before);
    }
    if (linked) {
        QVERIFY(QFileInfo(clientConfigFilePath(chosen)).isSymLink());
        // The link still points at the same real file, so the save wrote through it rather than
        // replacing it.
        QCOMPARE(QFileInfo(clientConfigFilePath(chosen)).symLinkTarget(), file);
    }
    struct stat is {};
    QCOMPARE(::stat(encoded.constData(), &is), 0);
    // All permission bits, including setuid, setgid and sticky, must match.
    QCOMPARE(is.st_mode & 07777, was.st_mode & 07777);
    QCOMPARE(is.st_uid, was.st_uid);
    QCOMPARE(is.st_gid, was.st_gid);
    const QStringList fileOnly{"config_veldin.ini"};
    // Only the file, plus the filler on a mounted disk, remains in the real file's folder.
    QCOMPARE(entries(home), room > 0 ? QStringList({"config_veldin.ini", "remplissage"}) : fileOnly);
    if (linked)
        QCOMPARE(entries(chosen), fileOnly);
}

// Another program adds to the file after the settings read it and before the save: the file holds both
// its change and the six values.
void TestConfigFile::otherProgramsChangeKept() {
    const QString path = clientConfigFilePath(m_folder->path());
    QCOMPARE(::writeClientConfig(path, "ancien", "3306", "ancien").error, QString());
    const QMap<QString, QString> wanted = expectedValues("192.168.1.20", "3316", "pw");
    {
        // The settings object is opened before the other process appends, so it has not seen that
        // change.
        QSettings settings(path, QSettings::IniFormat);
        QProcess other;
        // The path goes to sh as $0, so it is used unquoted by no shell parsing.
        other.start("sh", {"-c", "printf '\\n[poste]\\nsalle=B12\\n' >> \"$0\"", path});
        QVERIFY(other.waitForFinished());
        QCOMPARE(other.exitCode(), 0);
        // writeSettingsFile applies the callback's six encrypted values and returns an empty
        // string on success.
        QCOMPARE(writeSettingsFile(settings,
                                   [&wanted](QSettings& file) {
                                       for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
                                           file.setValue(it.key(),
                                                         aesEncryptString(it.value(), DB_ROOT_PASSWORD));
                                   }),
                 QString());
    }
    // The appended section is still in the file after the save.
    QVERIFY(readAll(path).contains("[poste]\nsalle=B12\n"));
    QMap<QString, QString> values = decryptedValues(path);
    values.remove("poste/salle");
    QCOMPARE(values, wanted);
}
#endif

QTEST_MAIN(TestConfigFile)
#include "tst_configfile.moc"
