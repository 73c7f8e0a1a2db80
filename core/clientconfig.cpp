#include "clientconfig.h"

#include "configcipher.h"
#include "constants.h"
#include "inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// QSettings only says that it could not write: the usual reasons, read from the file system.
QString whyNotWritten(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists())
        return QStringLiteral("Le dossier %1 n'existe pas et ne peut pas être créé.").arg(folder.filePath());
    if (!folder.isDir())
        return QStringLiteral("%1 n'est pas un dossier.").arg(folder.filePath());
    if (file.isDir())
        return QStringLiteral("%1 est un dossier.").arg(file.filePath());
    return QStringLiteral("Accès refusé.");
}

} // namespace

QString clientConfigFilePath(const QString& folder) {
    return folder + QLatin1Char('/') + CONFIG_FILE_BASE + QStringLiteral(".ini");
}

ClientConfigWrite writeClientConfig(const QString& path, const QString& server, const QString& port,
                                    const QString& password, const QDate& installDate) {
    const QString name = aesEncryptString(MAIN_DATABASE, DB_ROOT_PASSWORD);
    const QString encryptedServer = aesEncryptString(server, DB_ROOT_PASSWORD);
    const QString encryptedPort = aesEncryptString(port, DB_ROOT_PASSWORD);
    const QString user = aesEncryptString(ROOT_USER, DB_ROOT_PASSWORD);
    const QString encryptedPassword = aesEncryptString(password, DB_ROOT_PASSWORD);
    const QString install =
        aesEncryptString(installDate.toString(QStringLiteral("dd/MM/yyyy")), DB_ROOT_PASSWORD);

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
    settings.sync();
    if (settings.status() != QSettings::NoError || !QFileInfo(path).isFile())
        return {settings.fileName(), whyNotWritten(path)};
    if (iniFileComplete(path, settings.allKeys()))
        return {settings.fileName(), QString()};
    // A file cut short would give the client machines a part of what they need.
    QFile::remove(path);
    return {settings.fileName(), QStringLiteral("Le fichier n'a pas pu être écrit en entier : le disque est "
                                                "peut-être plein.")};
}
