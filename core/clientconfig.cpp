#include "clientconfig.h"

#include "configcipher.h"
#include "constants.h"

#include <QSettings>

QString clientConfigFilePath(const QString& folder) {
    return folder + QLatin1Char('/') + CONFIG_FILE_BASE + QStringLiteral(".ini");
}

QString writeClientConfig(const QString& path, const QString& server, const QString& port,
                          const QString& password, const QDate& installDate) {
    const QString name = aesEncryptString(MAIN_DATABASE, DB_ROOT_PASSWORD);
    const QString encryptedServer = aesEncryptString(server, DB_ROOT_PASSWORD);
    const QString encryptedPort = aesEncryptString(port, DB_ROOT_PASSWORD);
    const QString user = aesEncryptString(ROOT_USER, DB_ROOT_PASSWORD);
    const QString encryptedPassword = aesEncryptString(password, DB_ROOT_PASSWORD);
    const QString install =
        aesEncryptString(installDate.toString(QStringLiteral("dd/MM/yyyy")), DB_ROOT_PASSWORD);

    // The file is written when the object goes, at the end of this function.
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("database"));
    settings.setValue(QStringLiteral("name"), name);
    settings.setValue(QStringLiteral("server"), encryptedServer);
    settings.setValue(QStringLiteral("port"), encryptedPort);
    settings.setValue(QStringLiteral("user"), user);
    settings.setValue(QStringLiteral("password"), encryptedPassword);
    settings.endGroup();
    settings.beginGroup(QStringLiteral("application"));
    settings.setValue(QStringLiteral("install"), install);
    settings.endGroup();
    return settings.fileName();
}
