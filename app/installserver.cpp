#include "mainwindow.h"

#include "appsettings.h"
#include "clientconfig.h"
#include "clientrunner.h"
#include "commandlines.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "filewrite.h"
#include "installpaths.h"
#include "logger.h"
#include "operationboxes.h"
#include "platform.h"
#include "portcheck.h"
#include "serverinstall.h"
#include "servicecontrol.h"
#include "settingsstore.h"
#include "stepprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString SERVICE = QStringLiteral("MySQL51");
const QString LOCAL_SERVER = QStringLiteral("127.0.0.1");
constexpr int LOCAL_PORT = 3316;
// A server that has not answered after this long will not.
constexpr auto SERVER_START_TIMEOUT = 60s;
// A stopped server shuts down in seconds; past this something else holds it.
constexpr auto SERVER_STOP_TIMEOUT = 30s;
constexpr auto SERVER_POLL_INTERVAL = 500ms;

enum class ServerWait { Ready, RootRefused, NoAnswer };

QString trueOrFalse(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The registration went through, so no error was flagged and the status is a normal exit.
QString registrationOutcome(int exitCode) {
    return QStringLiteral("\nError: false Exit code: %1 Exit status: 0").arg(exitCode);
}

MysqlLogin rootLogin(const QString& password) {
    return mysqlLogin(LOCAL_SERVER, LOCAL_PORT, ROOT_USER, password);
}

// The window repaints meanwhile.
void pause() {
    QEventLoop loop;
    QTimer::singleShot(SERVER_POLL_INTERVAL, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Until the service runs and its server lets root in, with the password it has or the one it will
// have. A server that refuses both has a root of its own; a service that stopped after running will
// not answer any more.
ServerWait waitForServer() {
    const QDeadlineTimer deadline(SERVER_START_TIMEOUT);
    bool seenRunning = false;
    for (;;) {
        const bool running = isServiceRunning(SERVICE);
        if (running) {
            const MysqlLogin blank = rootLogin(QString());
            const MysqlLogin installed =
                blank == MysqlLogin::Accepted ? blank : rootLogin(DB_ROOT_PASSWORD_2);
            if (installed == MysqlLogin::Accepted)
                return ServerWait::Ready;
            if (blank == MysqlLogin::Refused && installed == MysqlLogin::Refused)
                return ServerWait::RootRefused;
        }
        if ((seenRunning && !running) || deadline.hasExpired())
            return ServerWait::NoAnswer;
        seenRunning = seenRunning || running;
        pause();
    }
}

// Until nothing answers on the port: a second installation must find it free.
bool portReleased() {
    const QDeadlineTimer deadline(SERVER_STOP_TIMEOUT);
    while (portAnswers(LOCAL_SERVER, LOCAL_PORT, 1s)) {
        if (deadline.hasExpired())
            return false;
        pause();
    }
    return true;
}

} // namespace

void MainWindow::installServer() {
    // 0. Another server on the port would take the accounts and the settings meant for ours.
    if (!checkInstallPortFree())
        return;
    // 1. The server tree that ships beside the product, 2. its option file.
    const QString target = mysqlServerPath();
    if (!copyServerTree(target) || !writeMyIni(target))
        return;
    // 3. and 4. The service, registered by the server program itself.
    const std::optional<int> exitCode = registerService(target);
    if (!exitCode)
        return;
    // 5. Started, and answering.
    if (!startServer(registrationOutcome(*exitCode)))
        return;
    // 6. The root password and the grants.
    const std::optional<bool> remoteRootMade = setServerAccounts();
    if (!remoteRootMade)
        return;
    // 7. The client machines' file, in the system folder.
    const ClientConfigWrite clientFile =
        writeClientConfig(CLIENT_CONFIG_PATH, LOCAL_SERVER, QString::number(LOCAL_PORT), DB_ROOT_PASSWORD_2);
    // 8. The program's own settings point at the new server.
    if (!pointSettingsAtServer())
        return;
    QStringList missing;
    if (!*remoteRootMade)
        missing << tr("le compte root distant ('root'@'%') n'a pas pu être créé : les postes clients ne "
                      "pourront pas se connecter au serveur par le réseau.");
    if (!clientFile.error.isEmpty())
        missing << tr("le fichier de configuration pour les clients n'a pas pu être écrit :\n%1\n%2")
                       .arg(QDir::toNativeSeparators(clientFile.fileName), clientFile.error);
    if (missing.isEmpty()) {
        Dialogs::information(this, tr("Xelo - Installation du serveur"),
                             tr("Installation du serveur terminèe avec succès."));
    } else {
        Dialogs::warning(this, tr("Xelo - Installation du serveur"),
                         tr("Installation du serveur terminée, mais ") + missing.join(tr("\nDe plus, ")));
    }
}

bool MainWindow::checkInstallPortFree() {
    if (!portAnswers(LOCAL_SERVER, LOCAL_PORT, 2s))
        return true;
    Dialogs::critical(this, tr("Xelo - Installation du serveur"),
                      tr("Le port %1 est déjà utilisé par un autre serveur.\nArrêtez-le avant d'installer le "
                         "serveur MySQL.")
                          .arg(LOCAL_PORT));
    return false;
}

bool MainWindow::copyServerTree(const QString& target) {
    // Looked at before the copy: a copy that fails part way leaves the folder behind.
    const bool existed = QDir(target).exists();
    QString reason;
    if (copyRecursively(productFolderPath() + QDir::separator() + QStringLiteral("MySQL Server 5.1"), target,
                        &reason))
        return true;
    QString text =
        tr("Impossible d'installer le serveur MySQL.\nVeuillez vous assurer que vous avez les drits "
           "décriture dans le repertoire %1")
            .arg(target);
    // The copy never goes into a folder that is there, whatever its rights (a second installation): that
    // is the cause. Any other failure gives the system's own, rights being only one (a full disk).
    if (existed)
        text += QLatin1Char('\n') + tr("Le dossier %1 existe déjà.").arg(target);
    else
        text += QLatin1Char('\n') + tr("Cause : %1.").arg(reason);
    Dialogs::critical(this, tr("Installation de MySQL"), text);
    return false;
}

bool MainWindow::writeMyIni(const QString& target) {
    const QString baseFolder = QDir::toNativeSeparators(target);
    const QString dataFolder = QDir::toNativeSeparators(mysqlDataPath());
    const QString myIni = baseFolder + QDir::separator() + QStringLiteral("my.ini");
    const QString reason = writeWholeFile(myIni, myIniText(baseFolder, dataFolder).toUtf8(), QIODevice::Text);
    if (!reason.isEmpty()) {
        debugLine(QStringLiteral("Impossible d'écrire my.ini : ") + reason);
        Dialogs::critical(this, tr("Installation"), tr("Impossible de configurer MySQL:\n%1").arg(reason));
        return false;
    }
    debugLine(QStringLiteral("my.ini écrit avec succès dans : ") + myIni);
    return true;
}

std::optional<int> MainWindow::registerService(const QString& target) {
    const CommandLine command =
        mysqldInstallCommand(QDir::toNativeSeparators(target + QStringLiteral("/bin/") +
                                                      platform::executableName(QStringLiteral("mysqld"))),
                             SERVICE);
    QProcess process;
    connect(&process, &QProcess::started, this,
            [] { debugLine(QStringLiteral("Installation du service MySQL: démarré")); });
    connect(&process, &QProcess::readyRead, this,
            [] { debugLine(QStringLiteral("Installation du service MySQL: prêt à lire les données")); });
    debugLine(QStringLiteral("CMD INSTALL SERVICE : ") + command.text());
    const ClientResult result = runClient(process, command, StepSetup());
    if (result.started) {
        debugLine(QStringLiteral("Installation du service MySQL: terminée"));
        debugLine(QStringLiteral("Exit status: %1\nExit code: %2")
                      .arg(int(result.exitStatus))
                      .arg(result.exitCode));
    }

    // Only a crash or a failed start counts: a non-zero exit code does not.
    if (result.started && result.exitStatus == QProcess::NormalExit) {
        debugLine(QStringLiteral("Installation du service terminée. ") +
                  registrationOutcome(result.exitCode));
        return result.exitCode;
    }
    Dialogs::critical(
        this, tr("Xelo - Installation du serveur"),
        tr("Installation du service MySQL: Une erreur est survenue:\n%1").arg(process.errorString()));
    Dialogs::critical(
        this, tr("Consfiguration de MySQL"),
        tr("Une erreur est survenue lors de l'installation du service MySQL: %1\nCode de sortie: %2")
            .arg(process.errorString())
            .arg(int(process.error())));
    return std::nullopt;
}

bool MainWindow::startServer(const QString& outcome) {
    if (!startService(SERVICE)) {
        Dialogs::critical(this, tr("Démarrage de MySQL"), tr("Impossible de démarrer le service MySQL."));
        return false;
    }
    Dialogs::information(this, tr("Xelo - Installation du serveur"), tr("Installation du serveur en cours."));
    switch (waitForServer()) {
    case ServerWait::Ready:
        debugLine(QStringLiteral("Service MySQL démarré avec succès."));
        debugLine(QStringLiteral("Démarrage du service terminée. ") + outcome);
        return true;
    case ServerWait::RootRefused:
        Dialogs::critical(this, tr("Xelo - Installation du serveur"),
                          tr("Le serveur MySQL installé refuse le compte root : il a déjà un autre mot de "
                             "passe.\nL'installation est interrompue.\n") +
                              undoServiceInstall());
        return false;
    case ServerWait::NoAnswer:
        break;
    }
    Dialogs::critical(this, tr("Xelo - Installation du serveur"),
                      tr("Le serveur MySQL installé ne répond pas sur le port %1.\nL'installation est "
                         "interrompue.\n")
                              .arg(LOCAL_PORT) +
                          undoServiceInstall());
    return false;
}

// Judged by the end: root must get in with the installed password, and the remote root must be made.
// The first statement fails on a server whose password is already set, and that is fine. A failed flush
// alone is fine too: the two statements before it take effect without it.
std::optional<bool> MainWindow::setServerAccounts() {
    const bool passwordSet = executeSql(0,
                                        QStringLiteral("SET PASSWORD FOR 'root'@'localhost' = PASSWORD('") +
                                            DB_ROOT_PASSWORD_2 + QStringLiteral("');"),
                                        LOCAL_SERVER, LOCAL_PORT, ROOT_USER, QString());
    debugLine(QStringLiteral("SET PASSWORD localhost: ") + trueOrFalse(passwordSet));
    const bool granted =
        executeSql(0,
                   QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' IDENTIFIED BY '") +
                       DB_ROOT_PASSWORD_2 + QStringLiteral("' WITH GRANT OPTION;"),
                   LOCAL_SERVER, LOCAL_PORT, ROOT_USER, DB_ROOT_PASSWORD_2);
    debugLine(QStringLiteral("GRANT % TO ROOT: ") + trueOrFalse(granted));
    const bool flushed = executeSql(0, QStringLiteral("FLUSH PRIVILEGES;"), LOCAL_SERVER, LOCAL_PORT,
                                    ROOT_USER, DB_ROOT_PASSWORD_2);
    debugLine(QStringLiteral("FLUSH PRIVILEGES;: ") + trueOrFalse(flushed));
    if (rootLogin(DB_ROOT_PASSWORD_2) == MysqlLogin::Accepted)
        return granted;
    Dialogs::critical(this, tr("Xelo - Installation du serveur"),
                      tr("Le mot de passe de l'administrateur root n'a pas pu être défini sur le serveur "
                         "MySQL.\nL'installation est interrompue.\n") +
                          undoServiceInstall());
    return std::nullopt;
}

bool MainWindow::pointSettingsAtServer() {
    std::unique_ptr<QSettings> settings(openSettings(true));
    const auto pointAtServer = [](QSettings& store) {
        const std::pair<const QString&, QString> values[] = {
            {KEY_VENDOR, vendorName(VENDOR_MYSQL)},
            {KEY_SERVER, LOCAL_SERVER},
            {KEY_PORT, QString::number(LOCAL_PORT)},
            {KEY_USER, ROOT_USER},
            {KEY_PASSWORD, DB_ROOT_PASSWORD_2},
            {KEY_DATABASES, QStringList{MAIN_DATABASE}.join(QLatin1Char(','))},
            {KEY_DESTINATION, platform::installBackupFolder()},
            {KEY_PREFIXE, QStringLiteral("VELDIN_BACKUP_")},
        };
        for (const auto& [key, value] : values)
            writeStoredValue(store, key, value);
        store.setValue(KEY_VERSION, 1);
    };
    // The writer asks whether the store may be written, and says why not.
    const QString failure = changeSettingsNow(*settings, pointAtServer);
    const QString storePath = settings->fileName();
    settings.reset();
    if (!failure.isEmpty()) {
        Dialogs::warning(this, tr("Xelo"),
                         unsavedSettingsText(storePath, failure) + QLatin1Char('\n') + undoServiceInstall());
        return false;
    }
    loadSettings();
    return true;
}

// An installation that stops after it started the service leaves no server behind: the service is
// stopped and unregistered, and its server has let go of the port. Says how that went, the port on
// its own: a server slow to stop still holds it once its service is gone.
QString MainWindow::undoServiceInstall() {
    if (!stopService(SERVICE) || !removeService(SERVICE))
        return tr("Le service MySQL installé n'a pas pu être arrêté et supprimé : arrêtez-le et supprimez-le "
                  "avant une nouvelle installation.");
    if (!portReleased())
        return tr("Le service MySQL installé a été arrêté et supprimé, mais son serveur occupe encore "
                  "le port %1.")
            .arg(LOCAL_PORT);
    return tr("Le service MySQL installé a été arrêté et supprimé.");
}
