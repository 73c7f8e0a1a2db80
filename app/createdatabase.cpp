#include "mainwindow.h"

#include "appsettings.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "logger.h"
#include "passphrasecipher.h"
#include "scriptrunner.h"
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <exception>
#include <memory>

namespace {

// "Y1/Y2" with Y2 = Y1 + 1 gives bd_Y1_Y2; anything else gives an empty name.
QString schoolYearDatabase(const QString& answer) {
    const QStringList parts = answer.split(QLatin1Char('/'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 2)
        return QString();
    bool firstOk = false;
    bool secondOk = false;
    const int first = parts.at(0).toInt(&firstOk, 10);
    const int second = parts.at(1).toInt(&secondOk, 10);
    if (!firstOk || !secondOk || qint64(first) + 1 != qint64(second))
        return QString();
    return QStringLiteral("bd_") + QString::number(first) + QLatin1Char('_') + QString::number(second);
}

} // namespace

// A compiled-in script, copied out of the resources and deciphered. A failure is a box naming the
// resource, and the caller stops before anything is created.
bool MainWindow::extractScript(const QString& resource, const QString& patchPath, const QString& sqlPath) {
    QFile::copy(resource, patchPath);
    // Resources copy read-only, and a read-only file cannot be deleted on Windows.
    QFile::setPermissions(patchPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    try {
        decryptFile(patchPath, sqlPath, CRYPTO_PASSPHRASE);
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("DECRYPTION FAILED: ") + QString::fromLocal8Bit(e.what()));
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Impossible de déchiffrer le fichier %1 : il est introuvable, endommagé ou ce "
                             "n'est pas un patch valide.")
                              .arg(resource));
        return false;
    }
    return true;
}

void MainWindow::createDatabase() {
    if (!isConfigured()) {
        Dialogs::warning(this, tr("Création d'une nouvelle base de données"),
                         tr("Vous devez d'abord définir les paramètres du serveur."));
        return;
    }

    bool ok = false;
    const QString answer =
        Dialogs::current().getText(this, tr("Créer une nouvelle base de données"), tr("Année scolaire : "),
                                   QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    const QString name = schoolYearDatabase(answer);
    if (name.isEmpty()) {
        Dialogs::warning(this, tr("Créer une nouvelle base de données"),
                         tr("Le nom de l'année scolaire est incorrect."));
        return;
    }
    debugLine(QStringLiteral("Vérification de l'existance de la base de données ") + name);

    int vendor = AppSettings::getVendor();
    const QString server = AppSettings::getServer();
    int port = AppSettings::getPort();
    const QString password = AppSettings::getPassword();
    if (databaseExists(name, vendor, server, port, ROOT_USER, password)) {
        Dialogs::warning(this, tr("Créer une nouvelle basse de données"),
                         tr("La base de données pour cette année existe déjà."));
        return;
    }

    QTemporaryDir tempDir;
    if (!tempDir.isValid()) {
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Impossible de créer un dossier temporaire : %1").arg(tempDir.errorString()));
        return;
    }
    const QString folder = tempDir.path();

    debugLine(QStringLiteral("Vérification de l'existance de la base de données veldin"));
    if (!databaseExists(MAIN_DATABASE, vendor, server, port, ROOT_USER, password)) {
        debugLine(QStringLiteral("La base de donnée veldin n'existe pas, création"));
        const QString patchPath = folder + QStringLiteral("/veldin.patch");
        QFile script(folder + QStringLiteral("/veldin.sql"));
        if (!extractScript(QStringLiteral(":/scripts/veldin.patch"), patchPath, script.fileName()))
            return;
        if (!createDatabaseOnServer(MAIN_DATABASE, vendor, server, port, ROOT_USER, password)) {
            Dialogs::critical(this, tr("Création d'une nouvelle base de donnée."),
                              tr("Une erreur est survenue lors de la création de la base de donnée veldin."));
            return;
        }
        executeScript(&script, true, MAIN_DATABASE);
        script.remove();
        QFile::remove(patchPath);
    }

    const QString templatePath = folder + QStringLiteral("/temp.sql");
    if (!extractScript(QStringLiteral(":/scripts/database.patch"), folder + QStringLiteral("/database.patch"),
                       templatePath))
        return;
    QFile script(folder + QStringLiteral("/database.sql"));
    if (!writeScriptForDatabase(templatePath, script.fileName(), name))
        return;

    if (!createDatabaseOnServer(name, vendor, server, port, ROOT_USER, password)) {
        Dialogs::warning(this, tr("Création d'une nouvelle base de données."),
                         tr("La base de donnée n'a pas été créée."));
        return;
    }
    executeScript(&script, true, name);
    QFile::remove(templatePath);
    script.remove();

    const std::unique_ptr<QSettings> store(openSettings(true));
    QStringList databases = AppSettings::getDatabases();
    if (!databases.contains(MAIN_DATABASE, Qt::CaseInsensitive))
        databases << MAIN_DATABASE;
    if (!databases.contains(name, Qt::CaseInsensitive))
        databases << name;
    store->setValue(KEY_DATABASES, encryptString(databases.join(QLatin1Char(',')), CRYPTO_PASSPHRASE));
    AppSettings::setDatabases(databases);
}
