#include "mainwindow.h"

#include "clientconfig.h"
#include "commandlines.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "installpaths.h"
#include "logger.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "serverinstall.h"
#include "servicecontrol.h"
#include "settingsstore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <QThread>

namespace {

const QString SERVICE = QStringLiteral("MySQL51");
const QString LOCAL_SERVER = QStringLiteral("127.0.0.1");
constexpr int LOCAL_PORT = 3316;

QString trueOrFalse(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void MainWindow::installServer() {
    // 1. The server tree that ships beside the product.
    const QString target = mysqlServerPath();
    if (!copyRecursively(productFolderPath() + QDir::separator() + QStringLiteral("MySQL Server 5.1"),
                         target)) {
        Dialogs::critical(this, tr("Installation de MySQL"),
                          tr("Impossible d'installer le serveur MySQL.\nVeuillez vous assurer que vous avez "
                             "les drits décriture dans le repertoire %1")
                              .arg(target));
        return;
    }

    // 2. Its option file.
    const QString baseFolder = QDir::toNativeSeparators(target);
    const QString dataFolder = QDir::toNativeSeparators(mysqlDataPath());
    QFile myIni(baseFolder + QDir::separator() + QStringLiteral("my.ini"));
    if (!myIni.open(QIODevice::WriteOnly | QIODevice::Text)) {
        debugLine(QStringLiteral("Impossible d'écrire my.ini : ") + myIni.errorString());
        Dialogs::critical(this, tr("Installation"),
                          tr("Impossible de configurer MySQL:\n%1").arg(myIni.errorString()));
        return;
    }
    QTextStream(&myIni) << myIniText(baseFolder, dataFolder);
    myIni.close();
    debugLine(QStringLiteral("my.ini écrit avec succès dans : ") + myIni.fileName());

    // 3. The service, registered by the server program itself.
    const CommandLine command =
        mysqldInstallCommand(QDir::toNativeSeparators(target + QStringLiteral("/bin/") +
                                                      platform::executableName(QStringLiteral("mysqld"))),
                             SERVICE);
    int exitCode = 0;
    int exitStatus = 0;
    int errorCode = 0;
    bool errorFlag = false;
    QString errorText;
    auto* process = new QProcess(this);
    connect(process, &QProcess::started,
            [] { debugLine(QStringLiteral("Installation du service MySQL: démarré")); });
    connect(process, &QProcess::readyRead,
            [] { debugLine(QStringLiteral("Installation du service MySQL: prêt à lire les données")); });
    connect(process, &QProcess::errorOccurred, [&](QProcess::ProcessError error) {
        errorFlag = true;
        exitStatus = 1;
        errorCode = error;
        errorText = process->errorString();
        Dialogs::critical(
            this, tr("Xelo - Installation du serveur"),
            tr("Installation du service MySQL: Une erreur est survenue:\n%1").arg(process->errorString()));
    });
    connect(process, &QProcess::finished, [&](int code, QProcess::ExitStatus status) {
        exitCode = code;
        exitStatus = status;
        debugLine(QStringLiteral("Installation du service MySQL: terminée"));
        debugLine(QStringLiteral("Exit status: %1\nExit code: %2").arg(exitStatus).arg(exitCode));
    });
    debugLine(QStringLiteral("CMD INSTALL SERVICE : ") + command.text());
    platform::startCommand(*process, command, QIODevice::ReadWrite);
    process->waitForStarted(-1);
    process->waitForFinished(-1);
    delete process;

    // 4. Only a crash or a failed start counts: a non-zero exit code does not.
    if (exitStatus != 0) {
        if (errorFlag)
            exitCode = errorCode;
        Dialogs::critical(
            this, tr("Consfiguration de MySQL"),
            tr("Une erreur est survenue lors de l'installation du service MySQL: %1\nCode de sortie: %2")
                .arg(errorText)
                .arg(exitCode));
        return;
    }
    const QString outcome = QStringLiteral("\nError: ") + trueOrFalse(errorFlag) +
                            QStringLiteral(" Exit code: ") + QString::number(exitCode) +
                            QStringLiteral(" Exit status: ") + QString::number(exitStatus);
    debugLine(QStringLiteral("Installation du service terminée. ") + outcome);

    // 5. Start it and give it time to come up.
    if (!startService(SERVICE)) {
        Dialogs::critical(this, tr("Démarrage de MySQL"), tr("Impossible de démarrer le service MySQL."));
        return;
    }
    Dialogs::information(this, tr("Xelo - Installation du serveur"), tr("Installation du serveur en cours."));
    QThread::sleep(5);
    debugLine(QStringLiteral("Service MySQL démarré avec succès."));
    debugLine(QStringLiteral("Démarrage du service terminée. ") + outcome);

    // 6. The root password and the grants; a failure only shows in the debug output.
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

    // 7. The client machines' file, in the system folder; not checked.
    writeClientConfig(CLIENT_CONFIG_PATH, LOCAL_SERVER, QString::number(LOCAL_PORT), DB_ROOT_PASSWORD_2);

    // 8. The program's own settings point at the new server.
    QSettings* settings = openSettings(true);
    if (!settings->isWritable()) {
        delete settings;
        Dialogs::warning(this, tr("Xelo"), tr("Impossible de sauvegarder les paramètres."));
        return;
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
    Dialogs::information(this, tr("Xelo - Installation du serveur"),
                         tr("Installation du serveur terminèe avec succès."));
}
