/*
 * Writes the client machines' INI configuration and turns a failed write into a French sentence.
 * The six values are encrypted with aesEncryptString under DB_ROOT_PASSWORD before the file is
 * opened. A callback passed to writeSettingsFile then puts them in the database and application
 * groups. An empty string from writeSettingsFile means success. On failure, folderProblem inspects
 * the path, and its sentence replaces the write's own reason whenever it finds something. Either
 * way, the result carries the file name QSettings reports.
 */
#include "clientconfig.h"

#include "configcipher.h"
#include "constants.h"
#include "settingsfilewrite.h"

#include <QFileInfo>
#include <QSettings>

namespace {

// A folder in the way says more than what the write found.
QString folderProblem(const QString& path) {
    // Checks run in order: the folder is missing, the folder is not a directory, then the target
    // itself is a directory. An empty result lets the write's own reason be used instead.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists())
        return QStringLiteral("Le dossier %1 n'existe pas et ne peut pas être créé.").arg(folder.filePath());
    if (!folder.isDir())
        return QStringLiteral("%1 n'est pas un dossier.").arg(folder.filePath());
    if (file.isDir())
        return QStringLiteral("%1 est un dossier.").arg(file.filePath());
    return QString();
}

} // namespace

QString clientConfigFilePath(const QString& folder) {
    return folder + QLatin1Char('/') + CONFIG_FILE_BASE + QStringLiteral(".ini");
}

ClientConfigWrite writeClientConfig(const QString& path, const QString& server, const QString& port,
                                    const QString& password, const QDate& installDate) {
    // The database name and user are fixed (MAIN_DATABASE, ROOT_USER); only server, port, password
    // and date come from the caller.
    const QString name = aesEncryptString(MAIN_DATABASE, DB_ROOT_PASSWORD);
    const QString encryptedServer = aesEncryptString(server, DB_ROOT_PASSWORD);
    const QString encryptedPort = aesEncryptString(port, DB_ROOT_PASSWORD);
    const QString user = aesEncryptString(ROOT_USER, DB_ROOT_PASSWORD);
    const QString encryptedPassword = aesEncryptString(password, DB_ROOT_PASSWORD);
    // The date is written day first, with two-digit day and month and a four-digit year, before
    // encryption.
    const QString install =
        aesEncryptString(installDate.toString(QStringLiteral("dd/MM/yyyy")), DB_ROOT_PASSWORD);

    QSettings settings(path, QSettings::IniFormat);
    const QString failure = writeSettingsFile(settings, [&](QSettings& file) {
        file.beginGroup(QStringLiteral("database"));
        file.setValue(QStringLiteral("name"), name);
        file.setValue(QStringLiteral("server"), encryptedServer);
        file.setValue(QStringLiteral("port"), encryptedPort);
        file.setValue(QStringLiteral("user"), user);
        file.setValue(QStringLiteral("password"), encryptedPassword);
        file.endGroup();
        file.beginGroup(QStringLiteral("application"));
        file.setValue(QStringLiteral("install"), install);
        file.endGroup();
    });
    if (failure.isEmpty())
        return {settings.fileName(), QString()};
    const QString problem = folderProblem(path);
    // A folder problem, when found, wins over writeSettingsFile's reason; otherwise that reason is
    // wrapped in a generic sentence.
    return {settings.fileName(), problem.isEmpty()
                                     ? QStringLiteral("Le fichier n'a pas pu être écrit : %1.").arg(failure)
                                     : problem};
}
