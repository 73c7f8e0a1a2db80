#include "mainwindow.h"

#include "clientconfig.h"
#include "clientrunner.h"
#include "commandlines.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "installpaths.h"
#include "logger.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "portcheck.h"
#include "serverinstall.h"
#include "servicecontrol.h"
#include "settingsstore.h"
#include "stepprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString SERVICE = QStringLiteral("MySQL51");
const QString LOCAL_SERVER = QStringLiteral("127.0.0.1");
constexpr int LOCAL_PORT = 3316;
// A server that has not answered after this long will not.
constexpr auto SERVER_START_TIMEOUT = 60s;
constexpr auto SERVER_POLL_INTERVAL = 500ms;

QString trueOrFalse(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The registration went through, so no error was flagged and the status is a normal exit.
QString registrationOutcome(int exitCode) {
    return QStringLiteral("\nError: false Exit code: %1 Exit status: 0").arg(exitCode);
}

bool rootLoginAccepted(const QString& password) {
    return mysqlLoginAccepted(LOCAL_SERVER, LOCAL_PORT, ROOT_USER, password);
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
    if (!setServerAccounts())
        return;
    // 7. The client machines' file, in the system folder.
    const ClientConfigWrite clientFile =
        writeClientConfig(CLIENT_CONFIG_PATH, LOCAL_SERVER, QString::number(LOCAL_PORT), DB_ROOT_PASSWORD_2);
    // 8. The program's own settings point at the new server.
    if (!pointSettingsAtServer())
        return;
    if (clientFile.error.isEmpty()) {
        Dialogs::information(this, tr("Xelo - Installation du serveur"),
                             tr("Installation du serveur terminèe avec succès."));
    } else {
        Dialogs::warning(this, tr("Xelo - Installation du serveur"),
                         tr("Installation du serveur terminée, mais le fichier de configuration pour les "
                            "clients n'a pas pu être écrit :\n%1\n%2")
                             .arg(QDir::toNativeSeparators(clientFile.fileName), clientFile.error));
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
    if (copyRecursively(productFolderPath() + QDir::separator() + QStringLiteral("MySQL Server 5.1"), target))
        return true;
    Dialogs::critical(this, tr("Installation de MySQL"),
                      tr("Impossible d'installer le serveur MySQL.\nVeuillez vous assurer que vous avez "
                         "les drits décriture dans le repertoire %1")
                          .arg(target));
    return false;
}

bool MainWindow::writeMyIni(const QString& target) {
    const QString baseFolder = QDir::toNativeSeparators(target);
    const QString dataFolder = QDir::toNativeSeparators(mysqlDataPath());
    QFile myIni(baseFolder + QDir::separator() + QStringLiteral("my.ini"));
    if (!myIni.open(QIODevice::WriteOnly | QIODevice::Text)) {
        debugLine(QStringLiteral("Impossible d'écrire my.ini : ") + myIni.errorString());
        Dialogs::critical(this, tr("Installation"),
                          tr("Impossible de configurer MySQL:\n%1").arg(myIni.errorString()));
        return false;
    }
    QTextStream(&myIni) << myIniText(baseFolder, dataFolder);
    myIni.close();
    debugLine(QStringLiteral("my.ini écrit avec succès dans : ") + myIni.fileName());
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
    if (!waitForServer()) {
        Dialogs::critical(this, tr("Xelo - Installation du serveur"),
                          tr("Le serveur MySQL installé ne répond pas sur le port %1.\nL'installation est "
                             "interrompue.")
                              .arg(LOCAL_PORT));
        return false;
    }
    debugLine(QStringLiteral("Service MySQL démarré avec succès."));
    debugLine(QStringLiteral("Démarrage du service terminée. ") + outcome);
    return true;
}

// Until the service runs and its server lets root in, with the password it has or the one it will
// have; a service that stopped after running will not answer any more. The window repaints meanwhile.
bool MainWindow::waitForServer() {
    const QDeadlineTimer deadline(SERVER_START_TIMEOUT);
    bool seenRunning = false;
    for (;;) {
        const bool running = isServiceRunning(SERVICE);
        if (running && (rootLoginAccepted(QString()) || rootLoginAccepted(DB_ROOT_PASSWORD_2)))
            return true;
        if ((seenRunning && !running) || deadline.hasExpired())
            return false;
        seenRunning = seenRunning || running;
        QEventLoop pause;
        QTimer::singleShot(SERVER_POLL_INTERVAL, &pause, &QEventLoop::quit);
        pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

// Judged by the end: root must get in with the installed password. The first statement fails on a
// server whose password is already set, and that is fine.
bool MainWindow::setServerAccounts() {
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
    if (rootLoginAccepted(DB_ROOT_PASSWORD_2))
        return true;
    Dialogs::critical(this, tr("Xelo - Installation du serveur"),
                      tr("Le mot de passe de l'administrateur root n'a pas pu être défini sur le serveur "
                         "MySQL.\nL'installation est interrompue."));
    return false;
}

bool MainWindow::pointSettingsAtServer() {
    QSettings* settings = openSettings(true);
    if (!settings->isWritable()) {
        delete settings;
        Dialogs::warning(this, tr("Xelo"), tr("Impossible de sauvegarder les paramètres."));
        return false;
    }
    const std::pair<const QString&, QString> values[] = {
        {KEY_VENDOR, MYSQL_VENDOR},
        {KEY_SERVER, LOCAL_SERVER},
        {KEY_PORT, QString::number(LOCAL_PORT)},
        {KEY_USER, ROOT_USER},
        {KEY_PASSWORD, DB_ROOT_PASSWORD_2},
        {KEY_DATABASES, QStringList{MAIN_DATABASE}.join(QLatin1Char(','))},
        {KEY_DESTINATION, platform::installBackupFolder()},
        {KEY_PREFIXE, QStringLiteral("VELDIN_BACKUP_")},
    };
    for (const auto& [key, value] : values)
        settings->setValue(key, encryptString(value, CRYPTO_PASSPHRASE));
    settings->setValue(KEY_VERSION, 1);
    delete settings;
    loadSettings();
    return true;
}
