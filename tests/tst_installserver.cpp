#include "appsettings.h"
#include "configcipher.h"
#include "constants.h"
#include "filesizelimit.h"
#include "installpaths.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "scripteddialogs.h"
#include "serverinstall.h"
#include "servicecontrol.h"
#include "smalldisk.h"
#include "testservers.h"
#include "windowtestfixture.h"

#include <QAction>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString SERVICE = QStringLiteral("MySQL51");
constexpr int PORT = 3316;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// Whether a server could listen on the port, on every address as the installed one does.
bool portFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// Whether the server on the port takes root with the installed password.
bool installedPasswordAccepted() {
    bool accepted = false;
    {
        QSqlDatabase db = TestServers::adminConnection("QMYSQL", {"127.0.0.1", PORT, "root", "4817tamrix"},
                                                       "installed password");
        accepted = db.isOpen();
    }
    QSqlDatabase::removeDatabase("installed password");
    return accepted;
}

// A process that has ended, reaped or not.
bool ended(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const char state = line.at(line.lastIndexOf(") ") + 2);
    return state == 'Z' || state == 'X';
}

QMap<QString, QString> expectedClientValues() {
    return {{"database/name", "veldin"},
            {"database/server", "127.0.0.1"},
            {"database/port", "3316"},
            {"database/user", "root"},
            {"database/password", "4817tamrix"},
            {"application/install", QDate::currentDate().toString("dd/MM/yyyy")}};
}

// Runs the test's step once the service has started: the box that says so comes right after the start.
class InstallDialogs : public ScriptedDialogs {
public:
    std::function<void()> onServiceStarted;

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        if (text == QLatin1String("Installation du serveur en cours.") && onServiceStarted)
            onServiceStarted();
        return ScriptedDialogs::message(parent, icon, title, text, buttons, defaultButton);
    }
};

} // namespace

// Installs servers from a product folder under a temporary program-files folder. The home, XDG and
// settings folders are temporary too; the client file in the system folder is put back as it was.
class TestInstallServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void installAndBackup();
    void failures_data();
    void failures();

private:
    QString productTree() const;
    QString registry() const;
    // A product tree whose mysqld only does what the case needs: registers the service command given,
    // if any, and ends with the exit code.
    void makeFakeTree(bool withMysqld, const QByteArray& service, int exitCode);
    // A product tree with a real server, made by make-server-tree.sh with these options.
    void makeServerTree(const QStringList& options = {});
    void prepare(const QString& setup);
    // The last box of an installation that got through: a warning when the client file cannot be
    // written here.
    QString finalBox() const;
    void stopInstalledService();
    QMap<QString, QString> clientFileValues() const;
    bool clientFolderWritable() const;
    // Each box as "kind|title|text"; in the text %TARGET% is the server folder, %ERROR% any text.
    void checkBoxes(const QStringList& boxes);
    void checkSettingsUnchanged();
    void checkSettingsPointAtServer();

    QTemporaryDir m_home;
    std::optional<QTemporaryDir> m_programFiles;
    WindowTestFixture m_app;
    // The process of the service the installation started, as the registry named it.
    qint64 m_servicePid = 0;
    // Runs from the service start on.
    QElapsedTimer m_sinceServiceStart;
    std::optional<FileSizeLimit> m_sizeLimit;
    std::optional<SmallDisk> m_smallDisk;
    bool m_clientFileExisted = false;
    QByteArray m_clientFile;
};

void TestInstallServer::initTestCase() {
    QVERIFY2(portFree(PORT), "Port 3316 is taken: this test installs a server on it. Stop whatever listens "
                             "there (a server left by an earlier run?) and run it again.");
    QVERIFY(m_home.isValid());
    const QList<std::pair<const char*, const char*>> folders = {
        {"HOME", "maison"},          {"XDG_DATA_HOME", "data"},   {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [variable, name] : folders) {
        QVERIFY(QDir().mkpath(m_home.filePath(name)));
        qputenv(variable, m_home.filePath(name).toUtf8());
    }
    QFile(m_home.filePath("runtime")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qunsetenv("PROCESSOR_ARCHITECTURE");
    // The services start detached and come back to this test, which waits for them when it stops them.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    m_clientFileExisted = QFile::exists(CLIENT_CONFIG_PATH);
    m_clientFile = readAll(CLIENT_CONFIG_PATH);
}

void TestInstallServer::init() {
    // Each case starts without a client file; the one there was is put back afterwards.
    QFile::remove(CLIENT_CONFIG_PATH);
    // Made before the scratch folder becomes TMPDIR, so that the server's socket path stays short.
    m_programFiles.emplace();
    qputenv("PROGRAMFILES(X86)", m_programFiles->path().toUtf8());
    QVERIFY(QDir().mkpath(productFolderPath()));
    m_app.init(std::make_unique<InstallDialogs>());
    m_servicePid = 0;
    m_sinceServiceStart.invalidate();
    m_app.dialogs<InstallDialogs>().onServiceStarted = [this] {
        m_servicePid = readAll(registry() + "/" + SERVICE + ".pid").trimmed().toLongLong();
        m_sinceServiceStart.start();
    };
    AppSettings::setVendor(1);
    AppSettings::setServer("avant");
    AppSettings::setPort(1);
    AppSettings::setPassword("avant");
    AppSettings::setDatabases({"avant"});
    AppSettings::setDestination("/avant");
    AppSettings::setPrefixe("AVANT");
}

void TestInstallServer::cleanup() {
    m_sizeLimit.reset();
    m_smallDisk.reset();
    stopInstalledService();
    if (QFileInfo(CLIENT_CONFIG_PATH).isDir())
        QDir().rmdir(CLIENT_CONFIG_PATH);
    if (m_clientFileExisted)
        QVERIFY(writeFile(CLIENT_CONFIG_PATH, m_clientFile));
    else
        QFile::remove(CLIENT_CONFIG_PATH);
    m_app.cleanup();
    m_programFiles.reset();
    QSqlDatabase::removeDatabase("installed");
}

QString TestInstallServer::productTree() const {
    return productFolderPath() + "/MySQL Server 5.1";
}

QString TestInstallServer::registry() const {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/xelo-services";
}

void TestInstallServer::makeFakeTree(bool withMysqld, const QByteArray& service, int exitCode) {
    QVERIFY(writeFile(productTree() + "/data/ibdata1", "données"));
    if (!withMysqld)
        return;
    QByteArray script = "#!/bin/sh\n[ \"$1\" = --install ] || exit 9\n";
    if (!service.isEmpty())
        script += "mkdir -p \"$XDG_DATA_HOME/xelo-services\"\necho '" + service +
                  "' > \"$XDG_DATA_HOME/xelo-services/$2.cmd\"\n";
    script += "echo installed\nexit " + QByteArray::number(exitCode) + "\n";
    QVERIFY(writeFile(productTree() + "/bin/mysqld", script, true));
}

void TestInstallServer::makeServerTree(const QStringList& options) {
    QProcess make;
    make.start(MAKE_SERVER_TREE, options + QStringList{productTree()});
    QVERIFY(make.waitForFinished(180000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
}

QString TestInstallServer::finalBox() const {
    if (clientFolderWritable())
        return "information|Xelo - Installation du serveur|Installation du serveur terminèe avec succès.";
    return "warning|Xelo - Installation du serveur|Installation du serveur terminée, mais le fichier de "
           "configuration pour les clients n'a pas pu être écrit :\n" +
           CLIENT_CONFIG_PATH + "\n%ERROR%";
}

// Stops what an installation started and waits for it to end, so that the port is free again.
void TestInstallServer::stopInstalledService() {
    const qint64 pid = m_servicePid;
    if (isServiceRunning(SERVICE))
        stopService(SERVICE);
    if (pid > 0) {
        QDeadlineTimer deadline(60000);
        while (::waitpid(pid_t(pid), nullptr, WNOHANG) == 0 && !deadline.hasExpired())
            QThread::msleep(100);
        if (::kill(pid_t(pid), 0) == 0) {
            qWarning() << "The installed service did not stop; killed";
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), nullptr, 0);
        }
    }
    QDir(registry()).removeRecursively();
}

QMap<QString, QString> TestInstallServer::clientFileValues() const {
    QSettings file(CLIENT_CONFIG_PATH, QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString& key : file.allKeys())
        values.insert(key, aesDecryptString(file.value(key).toString(), DB_ROOT_PASSWORD));
    return values;
}

bool TestInstallServer::clientFolderWritable() const {
    return QFileInfo(QFileInfo(CLIENT_CONFIG_PATH).absolutePath()).isWritable();
}

void TestInstallServer::checkBoxes(const QStringList& boxes) {
    QCOMPARE(m_app.dialogs().shown().size(), boxes.size());
    for (int i = 0; i < boxes.size(); ++i) {
        const QStringList expected = boxes.at(i).split('|');
        const ScriptedDialogs::Shown& shown = m_app.dialogs().shown().at(i);
        QCOMPARE(shown.kind, expected.at(0));
        QCOMPARE(shown.title, expected.at(1));
        const QString pattern = QRegularExpression::escape(expected.at(2))
                                    .replace(QRegularExpression::escape("%TARGET%"),
                                             QRegularExpression::escape(mysqlServerPath()))
                                    .replace(QRegularExpression::escape("%ERROR%"), "(.+)");
        QVERIFY2(QRegularExpression("^" + pattern + "$").match(shown.text).hasMatch(),
                 qPrintable(shown.text));
    }
}

void TestInstallServer::checkSettingsUnchanged() {
    QCOMPARE(AppSettings::getServer(), QString("avant"));
    QCOMPARE(AppSettings::getPort(), 1);
    QVERIFY(!QFile::exists(m_app.settings().storePath()));
}

void TestInstallServer::checkSettingsPointAtServer() {
    QCOMPARE(AppSettings::getVendor(), 0);
    QCOMPARE(AppSettings::getServer(), QString("127.0.0.1"));
    QCOMPARE(AppSettings::getPort(), 3316);
    QCOMPARE(AppSettings::getPassword(), QString("4817tamrix"));
    QCOMPARE(AppSettings::getDatabases(), QStringList{"veldin"});
    QCOMPARE(AppSettings::getDestination(), m_home.filePath("maison/VELDIN/BACKUP"));
    QCOMPARE(AppSettings::getPrefixe(), QString("VELDIN_BACKUP_"));

    QSettings store(m_app.settings().storePath(), QSettings::IniFormat);
    QCOMPARE(decryptString(store.value(KEY_VENDOR).toString(), CRYPTO_PASSPHRASE), QString("MySQL"));
    QCOMPARE(decryptString(store.value(KEY_USER).toString(), CRYPTO_PASSPHRASE), QString("root"));
    QCOMPARE(store.value(KEY_VERSION).toInt(), 1);
}

void TestInstallServer::installAndBackup() {
    makeServerTree();
    QVERIFY(!QTest::currentTestFailed());

    const QString target = mysqlServerPath();
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable("CMD INSTALL SERVICE : \"" + target + "/bin/mysqld\" --install MySQL51"));
    QTest::ignoreMessage(QtDebugMsg,
                         "Installation du service terminée. \nError: false Exit code: 0 Exit status: 0");
    QTest::ignoreMessage(QtDebugMsg, "SET PASSWORD localhost: true");
    QTest::ignoreMessage(QtDebugMsg, "GRANT % TO ROOT: true");
    QTest::ignoreMessage(QtDebugMsg, "FLUSH PRIVILEGES;: true");
    m_app.window()->findChild<QAction*>("actionInstallerServeur")->trigger();

    checkBoxes({"information|Xelo - Installation du serveur|Installation du serveur en cours.", finalBox()});
    QVERIFY(!QTest::currentTestFailed());

    QCOMPARE(QString::fromUtf8(readAll(target + "/my.ini")), myIniText(target, target + "/data"));
    QVERIFY(isServiceRunning(SERVICE));
    QVERIFY(
        readAll(registry() + "/MySQL51.cmd").contains("\"--defaults-file=" + target.toUtf8() + "/my.ini\""));

    // The server answers with the installed password only.
    const TestServer installed{"127.0.0.1", PORT, "root", "4817tamrix"};
    QSqlDatabase db = TestServers::adminConnection("QMYSQL", installed, "installed");
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery query(db);
    QVERIFY(query.exec("SELECT COUNT(*) FROM mysql.global_priv WHERE User='root' AND Host='%'"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    {
        QSqlDatabase anyone =
            TestServers::adminConnection("QMYSQL", {"127.0.0.1", PORT, "root", QString()}, "no password");
        QVERIFY(!anyone.isOpen());
    }
    QSqlDatabase::removeDatabase("no password");

    if (clientFolderWritable())
        QCOMPARE(clientFileValues(), expectedClientValues());
    else
        qWarning() << CLIENT_CONFIG_PATH << "cannot be written here: the client file was not checked";
    checkSettingsPointAtServer();

    // A backup through the menu, with the settings the installation left.
    for (const char* statement :
         {"CREATE DATABASE veldin",
          "CREATE TABLE veldin.personne(mat varchar(30) PRIMARY KEY, nom varchar(50))",
          "INSERT INTO veldin.personne VALUES ('E001', 'Hélène')"})
        QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    QTemporaryDir backups;
    m_app.dialogs().clear();
    m_app.dialogs().answerFiles({backups.path()});
    m_app.dialogs().answerButton(QMessageBox::No);
    auto* backupAction = m_app.window()->findChild<QAction*>("actionBaseDeDonneesSauvegarder");
    backupAction->trigger();
    const auto chainEnded = [&] {
        const auto processes = m_app.window()->findChildren<QProcess*>();
        return backupAction->isEnabled() && std::all_of(processes.begin(), processes.end(), [](QProcess* p) {
                   return p->state() == QProcess::NotRunning;
               });
    };
    QTRY_VERIFY_WITH_TIMEOUT(chainEnded(), 120000);
    QCOMPARE(m_app.dialogs().texts().value(2), QString("Sauvegarde effectuée avec succès."));
    QCOMPARE(m_app.dialogs().fileRequests().value(0).directory, m_home.filePath("maison/VELDIN/BACKUP"));

    const QStringList files = QDir(backups.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression("^VELDIN_BACKUP__\\d{17}\\.XELO$").match(files.first()).hasMatch(),
             qPrintable(files.first()));
    const QString archive = backups.filePath("archive.7z");
    decryptFile(backups.filePath(files.first()), archive, CRYPTO_PASSPHRASE);
    QProcess extract;
    extract.start(platform::executableName("7za"), {"x", "-so", "-p" + ARCHIVE_PASSWORD, archive});
    QVERIFY(extract.waitForFinished(60000));
    const QString dump = QString::fromUtf8(extract.readAllStandardOutput());
    QVERIFY(dump.contains("CREATE DATABASE /*!32312 IF NOT EXISTS*/ `veldin`"));
    QVERIFY(dump.contains("'E001','Hélène'"));
}

void TestInstallServer::failures_data() {
    QTest::addColumn<QString>("setup");
    // "kind|title|text", as checkBoxes() takes them.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("clientFileWritten");
    QTest::addColumn<bool>("settingsWritten");
    // The service was started, then stopped and unregistered.
    QTest::addColumn<bool>("serviceUndone");

    const QString installed = "information|Xelo - Installation du serveur|Installation du serveur en cours.";
    const QString undone = "\nLe service MySQL installé a été arrêté et supprimé.";
    const QString copyFailed =
        "critical|Installation de MySQL|Impossible d'installer le serveur MySQL.\nVeuillez "
        "vous assurer que vous avez les drits décriture dans le repertoire %TARGET%";
    QTest::newRow("target folder exists (second run)")
        << "target exists" << QStringList{copyFailed + "\nLe dossier %TARGET% existe déjà."} << false << false
        << false;
    // The copy made the folder and then stopped: that folder was not there before. The shipped tree is
    // at fault, not the rights: the system's cause says so.
    QTest::newRow("a file of the tree cannot be copied")
        << "broken file" << QStringList{copyFailed + "\nCause : le fichier ou le dossier est introuvable."}
        << false << false << false;
    QTest::newRow("target on a full disk")
        << "full disk" << QStringList{copyFailed + "\nCause : le disque est plein."} << false << false
        << false;
    QTest::newRow("my.ini unwritable")
        << "my.ini folder" << QStringList{"critical|Installation|Impossible de configurer MySQL:\n%ERROR%"}
        << false << false << false;
    // The file opens, its text does not reach the disk.
    QTest::newRow("my.ini write fails")
        << "my.ini full disk"
        << QStringList{"critical|Installation|Impossible de configurer MySQL:\n" +
                       platform::fileErrorText(EFBIG)}
        << false << false << false;
    QTest::newRow("mysqld missing")
        << "no mysqld"
        << QStringList{"critical|Xelo - Installation du serveur|Installation du service "
                       "MySQL: Une erreur est survenue:\n%ERROR%",
                       "critical|Consfiguration de MySQL|Une erreur est survenue lors de "
                       "l'installation du service MySQL: %ERROR%\nCode de sortie: 0"}
        << false << false << false;
    QTest::newRow("mysqld ends with a non-zero code")
        << "exit 3" << QStringList{installed, finalBox()} << true << true << false;
    QTest::newRow("service not started")
        << "not registered"
        << QStringList{"critical|Démarrage de MySQL|Impossible de démarrer le service MySQL."} << false
        << false << false;
    const QString unsaved =
        "warning|Xelo|Impossible de sauvegarder les paramètres.\nLe fichier %ERROR% n'a pas pu être écrit : ";
    QTest::newRow("store not writable")
        << "store blocked"
        << QStringList{installed, unsaved + "le dossier %ERROR% ne peut pas être créé." + undone} << true
        << false << true;
    // The store opens writable, its file cannot be written (nor the client file, under the same limit).
    QTest::newRow("store write fails")
        << "store full disk"
        << QStringList{installed, unsaved + "le fichier dépasse la taille permise." + undone} << false
        << false << true;

    // Another server on the port: nothing may be installed, nor run against it.
    QTest::newRow("port already answering")
        << "port taken"
        << QStringList{"critical|Xelo - Installation du serveur|Le port 3316 est déjà utilisé par un autre "
                       "serveur.\nArrêtez-le avant d'installer le serveur MySQL."}
        << false << false << false;
    const QString noAnswer =
        "critical|Xelo - Installation du serveur|Le serveur MySQL installé ne répond pas "
        "sur le port 3316.\nL'installation est interrompue." +
        undone;
    QTest::newRow("service ends without answering")
        << "service stops" << QStringList{installed, noAnswer} << false << false << true;
    // The whole start limit: the service runs and never listens.
    QTest::newRow("service never answers")
        << "never listens" << QStringList{installed, noAnswer} << false << false << true;
    QTest::newRow("server slow to come up")
        << "slow start" << QStringList{installed, finalBox()} << true << true << false;
    // The first statement fails, the password is right all the same.
    QTest::newRow("password already set")
        << "password set" << QStringList{installed, finalBox()} << true << true << false;
    // The server answers at once and will never let root in: no waiting for it.
    const QString rootRefused = "critical|Xelo - Installation du serveur|Le serveur MySQL installé refuse le "
                                "compte root : il a déjà un autre mot de passe.\nL'installation est "
                                "interrompue.";
    QTest::newRow("root has another password")
        << "other password" << QStringList{installed, rootRefused + undone} << false << false << true;
    // Its service gone, the server still holds the port when the wait for it ends.
    QTest::newRow("server slower to stop than the wait")
        << "stops too slowly"
        << QStringList{installed, rootRefused + "\nLe service MySQL installé a été arrêté et supprimé, mais "
                                                "son serveur occupe encore le port 3316."}
        << false << false << true;
    QTest::newRow("password cannot be set")
        << "no rights"
        << QStringList{installed,
                       "critical|Xelo - Installation du serveur|Le mot de passe de l'administrateur "
                       "root n'a pas pu être défini sur le serveur MySQL.\nL'installation est "
                       "interrompue." +
                           undone}
        << false << false << true;
    // root gets in with the installed password, but the client machines' account is missing.
    const QString noRemoteRoot =
        "warning|Xelo - Installation du serveur|Installation du serveur terminée, mais le compte root "
        "distant ('root'@'%') n'a pas pu être créé : les postes clients ne pourront pas se connecter au "
        "serveur par le réseau.";
    QTest::newRow("remote root not made")
        << "no grant option"
        << QStringList{installed, noRemoteRoot + (clientFolderWritable()
                                                      ? QString()
                                                      : "\nDe plus, le fichier de configuration pour les "
                                                        "clients n'a pas pu être écrit :\n" +
                                                            CLIENT_CONFIG_PATH + "\n%ERROR%")}
        << true << true << false;
    QTest::newRow("client file unwritable")
        << "client file blocked"
        << QStringList{installed,
                       "warning|Xelo - Installation du serveur|Installation du serveur terminée, "
                       "mais le fichier de configuration pour les clients n'a pas pu être écrit :\n" +
                           CLIENT_CONFIG_PATH + "\n" + CLIENT_CONFIG_PATH + " est un dossier."}
        << false << true << false;
    // A store and a client file edited by hand, with keys that Qt writes escaped and lines it cannot read.
    QTest::newRow("store and client file edited by hand")
        << "odd files" << QStringList{installed, finalBox()} << true << true << false;
}

void TestInstallServer::prepare(const QString& setup) {
    const QString target = mysqlServerPath();
    // The target's folder, and the tree beside it, on a disk of their own.
    if (setup == "full disk") {
        m_smallDisk.emplace(makerFolderPath(), 1024 * 1024);
        if (!m_smallDisk->mounted())
            return;
        QVERIFY(QDir().mkpath(productFolderPath()));
    }
    if (setup == "exit 3" || setup == "store blocked" || setup == "store full disk" ||
        setup == "client file blocked" || setup == "odd files")
        makeServerTree();
    else if (setup == "slow start")
        makeServerTree({"--start-delay", "8"});
    else if (setup == "password set" || setup == "other password" || setup == "stops too slowly")
        // Slow to stop: the installation that stops it must wait until the port is free, and past its
        // 30 s say that the port is still held.
        makeServerTree({"--stop-delay",
                        setup == "other password"     ? "3"
                        : setup == "stops too slowly" ? "40"
                                                      : "0",
                        "--sql",
                        "UPDATE mysql.global_priv SET Priv=JSON_SET(Priv, '$.authentication_string', "
                        "PASSWORD('" +
                            QString(setup == "password set" ? "4817tamrix" : "autre") +
                            "')) WHERE User='root';"});
    else if (setup == "no rights")
        // The only root account, from 127.0.0.1 and without rights, cannot set root@localhost's password.
        makeServerTree({"--sql", "UPDATE mysql.global_priv SET Host='127.0.0.1', Priv=JSON_SET(Priv, "
                                 "'$.access', 0) WHERE User='root';"});
    else if (setup == "no grant option")
        // root with every right this server knows (bits 0 to 29) but the grant option (bit 10).
        makeServerTree({"--sql", "UPDATE mysql.global_priv SET Priv=JSON_SET(Priv, '$.access', "
                                 "1073741823 - 1024) WHERE User='root';"});
    else
        makeFakeTree(setup != "no mysqld",
                     setup == "not registered"  ? ""
                     : setup == "service stops" ? "sleep 2"
                                                : "sleep 300",
                     0);

    if (setup == "exit 3") {
        QVERIFY(QFile::rename(productTree() + "/bin/mysqld", productTree() + "/bin/mysqld.real"));
        QVERIFY(writeFile(productTree() + "/bin/mysqld",
                          "#!/bin/sh\n\"$(dirname \"$0\")/mysqld.real\" \"$@\" || exit\nexit 3\n", true));
        QTest::ignoreMessage(QtDebugMsg,
                             "Installation du service terminée. \nError: false Exit code: 3 Exit status: 0");
    }
    if (setup == "target exists")
        QVERIFY(writeFile(target + "/ancien", "déjà là"));
    if (setup == "broken file")
        QVERIFY(QFile::link(productTree() + "/nulle part", productTree() + "/data/lien"));
    // Room for the tree's small files, not for its big one.
    if (setup == "full disk") {
        QVERIFY(writeFile(productTree() + "/data/ib_logfile0", QByteArray(512 * 1024, 'l')));
        QVERIFY(m_smallDisk->fillUpTo(128 * 1024));
    }
    if (setup == "my.ini folder")
        QVERIFY(QDir().mkpath(productTree() + "/my.ini"));
    // Past the copied tree's small files, short of my.ini.
    if (setup == "my.ini full disk")
        m_sizeLimit.emplace(200);
    if (setup == "store blocked")
        QVERIFY(writeFile(m_app.settings().folder() + "/" + ORGANIZATION_NAME, "un fichier, pas un dossier"));
    // Once the real server runs, its own files out of reach of the limit. A disk with no room left:
    // a write cut short is committed by Qt's QSaveFile as if whole.
    if (setup == "store full disk") {
        auto& dialogs = m_app.dialogs<InstallDialogs>();
        dialogs.onServiceStarted = [this, started = dialogs.onServiceStarted] {
            started();
            m_sizeLimit.emplace(0);
        };
    }
    if (setup == "client file blocked")
        QVERIFY(QDir().mkdir(CLIENT_CONFIG_PATH));
    if (setup == "odd files") {
        QVERIFY(writeFile(m_app.settings().storePath(),
                          "[General]\nmot de passe ecole=x\nune ligne sans egal\n"));
        if (clientFolderWritable())
            QVERIFY(
                writeFile(CLIENT_CONFIG_PATH,
                          "\xEF\xBB\xBF[database]\r\nnom ecole=Lycee de la Colline\r\nserver=ancien\r\n"));
    }
    if (setup == "no grant option")
        QTest::ignoreMessage(QtDebugMsg, "GRANT % TO ROOT: false");
}

void TestInstallServer::failures() {
    QFETCH(QString, setup);
    QFETCH(QStringList, boxes);
    QFETCH(bool, clientFileWritten);
    QFETCH(bool, settingsWritten);
    QFETCH(bool, serviceUndone);

    if (setup == "client file blocked" && !clientFolderWritable())
        QSKIP("The client file's folder cannot be written here: no folder can be put in the file's way");
    prepare(setup);
    if (QTest::currentTestFailed())
        return;
    if (m_smallDisk && !m_smallDisk->mounted())
        QSKIP("No right to mount a disk here");
    QTcpServer other;
    if (setup == "port taken")
        QVERIFY(other.listen(QHostAddress::LocalHost, PORT));

    m_app.window()->findChild<QAction*>("actionInstallerServeur")->trigger();
    const qint64 sinceServiceStart = m_sinceServiceStart.isValid() ? m_sinceServiceStart.elapsed() : 0;
    m_sizeLimit.reset();
    m_smallDisk.reset();

    // The start limit is a minute: even a service that never answers gives the window back well within
    // 90 s of its start.
    QVERIFY2(sinceServiceStart < 90000,
             qPrintable(QString("%1 ms after the service start").arg(sinceServiceStart)));

    checkBoxes(boxes);
    const QString target = mysqlServerPath();
    if (setup == "target exists")
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"ancien"});
    if (setup == "port taken") {
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(registry() + "/" + SERVICE + ".cmd"));
    }
    if (clientFileWritten && clientFolderWritable()) {
        QMap<QString, QString> values = clientFileValues();
        if (setup == "odd files") {
            QCOMPARE(QSettings(CLIENT_CONFIG_PATH, QSettings::IniFormat).value("database/nom ecole"),
                     QVariant("Lycee de la Colline"));
            values.remove("database/nom ecole");
        }
        QCOMPARE(values, expectedClientValues());
    } else if (!clientFileWritten) {
        QVERIFY(!QFileInfo(CLIENT_CONFIG_PATH).isFile());
    }
    if (settingsWritten) {
        checkSettingsPointAtServer();
        if (setup == "odd files")
            QCOMPARE(
                QSettings(m_app.settings().storePath(), QSettings::IniFormat).value("mot de passe ecole"),
                QVariant("x"));
        QVERIFY(installedPasswordAccepted());
    } else {
        checkSettingsUnchanged();
    }
    if (serviceUndone) {
        // Nothing left that would start again, and a second installation finds the port free.
        QVERIFY(m_servicePid > 0);
        QVERIFY(!QFileInfo::exists(registry() + "/" + SERVICE + ".cmd"));
        QVERIFY(!isServiceRunning(SERVICE));
        // As the box says: the port is free, or the server still holds it.
        QCOMPARE(portFree(PORT), setup != "stops too slowly");
        QTRY_VERIFY_WITH_TIMEOUT(ended(m_servicePid), 30000);
    }
}

QTEST_MAIN(TestInstallServer)
#include "tst_installserver.moc"
