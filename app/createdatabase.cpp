#include "mainwindow.h"

#include "appsettings.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "filewrite.h"
#include "logger.h"
#include "operationboxes.h"
#include "schoolyear.h"
#include "scriptrunner.h"
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

// Copies a compiled-in script out of the resources; the reason it could not be written, empty when it
// was (QFile::copy would lose it).
QString copyResource(const QString& resource, const QString& target) {
    QFile source(resource);
    return writeWholeFile(target, source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray());
}

} // namespace

// A compiled-in script, copied out of the resources and deciphered. A failure is a box naming the
// file, and the caller stops before anything is created.
bool MainWindow::extractScript(const QString& resource, const QString& patchPath, const QString& sqlPath) {
    const QString reason = copyResource(resource, patchPath);
    if (!reason.isEmpty()) {
        debugLine(QStringLiteral("Copy failed: ") + resource + QStringLiteral(" -> ") + patchPath +
                  QStringLiteral(" : ") + reason);
        Dialogs::critical(
            this, tr("Xelo - Erreur"),
            tr("Impossible d'écrire le fichier %1 : %2.").arg(QDir::toNativeSeparators(patchPath), reason));
        return false;
    }
    return decryptOrBox(this, patchPath, sqlPath, tr("Xelo - Erreur"), undecryptablePatchText(resource));
}

void MainWindow::createDatabase() {
    if (!isConfigured()) {
        Dialogs::warning(this, tr("Création d'une nouvelle base de données"),
                         tr("Vous devez d'abord définir les paramètres du serveur."));
        return;
    }
    const QString name = askSchoolYearDatabase();
    if (name.isEmpty())
        return;
    debugLine(QStringLiteral("Vérification de l'existance de la base de données ") + name);
    int vendor = AppSettings::getVendor();
    int port = AppSettings::getPort();
    if (databaseExists(name, vendor, AppSettings::getServer(), port, ROOT_USER, AppSettings::getPassword())) {
        Dialogs::warning(this, tr("Créer une nouvelle basse de données"),
                         tr("La base de données pour cette année existe déjà."));
        return;
    }

    const std::unique_ptr<QTemporaryDir> tempDir = temporaryFolderOrBox(this, tr("Xelo - Erreur"));
    if (!tempDir || !createCommonDatabase(tempDir->path()) || !createYearDatabase(name, tempDir->path()))
        return;
    addToBackedUpDatabases(name);
}

// The school year typed by the user, as its database's name; empty when cancelled or after the box
// that refuses the answer.
QString MainWindow::askSchoolYearDatabase() {
    bool ok = false;
    const QString answer =
        Dialogs::current().getText(this, tr("Créer une nouvelle base de données"), tr("Année scolaire : "),
                                   QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return QString();
    const QString name = schoolYearDatabase(answer);
    if (name.isEmpty()) {
        Dialogs::warning(this, tr("Créer une nouvelle base de données"),
                         tr("Le nom de l'année scolaire est incorrect."));
    }
    return name;
}

// The common database, made and filled when the server has none. False stops the creation.
bool MainWindow::createCommonDatabase(const QString& folder) {
    int vendor = AppSettings::getVendor();
    int port = AppSettings::getPort();
    const QString server = AppSettings::getServer();
    const QString password = AppSettings::getPassword();
    debugLine(QStringLiteral("Vérification de l'existance de la base de données veldin"));
    if (databaseExists(MAIN_DATABASE, vendor, server, port, ROOT_USER, password))
        return true;

    debugLine(QStringLiteral("La base de donnée veldin n'existe pas, création"));
    const QString patchPath = folder + QStringLiteral("/veldin.patch");
    QFile script(folder + QStringLiteral("/veldin.sql"));
    if (!extractScript(QStringLiteral(":/scripts/veldin.patch"), patchPath, script.fileName()))
        return false;
    if (!createDatabaseOnServer(MAIN_DATABASE, vendor, server, port, ROOT_USER, password)) {
        Dialogs::critical(this, tr("Création d'une nouvelle base de donnée."),
                          tr("Une erreur est survenue lors de la création de la base de donnée veldin."));
        return false;
    }
    executeScript(&script, true, MAIN_DATABASE);
    script.remove();
    QFile::remove(patchPath);
    return true;
}

// The school year's database from the compiled-in template, "[DATABASE]" replaced by its name. A
// failed script run has shown its box and does not stop the creation.
bool MainWindow::createYearDatabase(const QString& name, const QString& folder) {
    const QString templatePath = folder + QStringLiteral("/temp.sql");
    if (!extractScript(QStringLiteral(":/scripts/database.patch"), folder + QStringLiteral("/database.patch"),
                       templatePath))
        return false;
    QFile script(folder + QStringLiteral("/database.sql"));
    FileFailure failure;
    if (!writeScriptForDatabase(templatePath, script.fileName(), name, &failure)) {
        unpreparedScriptBox(this, failure);
        return false;
    }

    int vendor = AppSettings::getVendor();
    int port = AppSettings::getPort();
    if (!createDatabaseOnServer(name, vendor, AppSettings::getServer(), port, ROOT_USER,
                                AppSettings::getPassword())) {
        Dialogs::warning(this, tr("Création d'une nouvelle base de données."),
                         tr("La base de donnée n'a pas été créée."));
        return false;
    }
    executeScript(&script, true, name);
    QFile::remove(templatePath);
    script.remove();
    return true;
}

// The common database and the new one join the databases to back up, at the end of the list. A store
// that could not be written keeps the list it had, and so does the program.
void MainWindow::addToBackedUpDatabases(const QString& name) {
    const std::unique_ptr<QSettings> store(openSettings(true));
    QStringList databases = AppSettings::getDatabases();
    if (!databases.contains(MAIN_DATABASE, Qt::CaseInsensitive))
        databases << MAIN_DATABASE;
    if (!databases.contains(name, Qt::CaseInsensitive))
        databases << name;
    const QString failure = changeSettingsNow(*store, [&databases](QSettings& settings) {
        writeStoredValue(settings, KEY_DATABASES, databases.join(QLatin1Char(',')));
    });
    if (!failure.isEmpty()) {
        Dialogs::warning(
            this, tr("Création d'une nouvelle base de données"),
            tr("La base de données %1 a été créée, mais elle n'a pas pu être ajoutée aux bases de "
               "données à sauvegarder : le fichier des paramètres %2 n'a pas pu être écrit.\nCause : %3.")
                .arg(name, QDir::toNativeSeparators(store->fileName()), failure));
        return;
    }
    AppSettings::setDatabases(databases);
}
