#include "backup.h"

#include "appsettings.h"
#include "constants.h"
#include "dialogs.h"
#include "installpaths.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <exception>

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void debugLine(const QString& text) {
    qDebug().noquote() << text;
}

// Written under a temporary name beside the backup and renamed once complete, so that a failure
// (folder not writable, disk full) never leaves a partial backup file.
bool writeBackupFile(const QString& archivePath, const QString& backupPath, QString* error) {
    QTemporaryFile partial(backupPath + QStringLiteral(".XXXXXX"));
    if (!partial.open()) {
        *error = partial.errorString();
        return false;
    }
    partial.close();
    try {
        encryptFile(archivePath, partial.fileName(), CRYPTO_PASSPHRASE);
    } catch (const std::exception& e) {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    if (!partial.rename(backupPath)) {
        *error = partial.errorString();
        return false;
    }
    partial.setAutoRemove(false);
    return true;
}

} // namespace

QString backupName(const QString& prefix, const QString& timestamp) {
    return (prefix.isEmpty() ? BACKUP_PREFIX : prefix) + QLatin1Char('_') + timestamp;
}

QString backupFilePath(const QString& folder, const QString& prefix, const QString& timestamp,
                       const QString& extension) {
    return folder + QLatin1Char('/') + backupName(prefix, timestamp) + QLatin1Char('.') + extension;
}

QString photosIgnoreOptions(const QStringList& databases) {
    QStringList options;
    for (const QString& name : databases) {
        if (!name.isEmpty() && name != MAIN_DATABASE)
            options << QStringLiteral("--ignore-table=") + name + QStringLiteral(".photos");
    }
    return options.join(QLatin1Char(' '));
}

QString mysqlDumpCommandLine(const QString& server, int port, const QString& password,
                             const QStringList& databases, const QString& ignoreOptions) {
    QString command = quoted(platform::executableName(QStringLiteral("mysqldump"))) + QStringLiteral(" -u ") +
                      ROOT_USER + QStringLiteral(" -p") + password + QStringLiteral(" -h ") + server +
                      QStringLiteral(" -P ") + QString::number(port) + QStringLiteral(" --databases ") +
                      databases.join(QLatin1Char(' ')) +
                      QStringLiteral(" --triggers --routines --add-drop-database --add-drop-table");
    if (!ignoreOptions.isEmpty())
        command += QLatin1Char(' ') + ignoreOptions;
    return command;
}

QString postgresDumpCommandLine(const QString& server, int port, const QString& database) {
    return quoted(platform::postgresClientPath(QStringLiteral("pg_dump"))) + QStringLiteral(" --username=") +
           POSTGRES_USER + QStringLiteral(" --host=") + server + QStringLiteral(" --port=") +
           QString::number(port) + QStringLiteral(" --dbname=") + database +
           QStringLiteral(" --blobs --create --column-inserts");
}

QString zipCommandLine(const QString& sevenZip, const QString& archivePath, const QString& dumpPath) {
    return quoted(sevenZip) + QStringLiteral(" a -t7z -p") + ARCHIVE_PASSWORD + QLatin1Char(' ') +
           quoted(archivePath) + QLatin1Char(' ') + quoted(dumpPath) + QStringLiteral(" -m9=LZMA2");
}

QString photosTableStatements(const QStringList& databases) {
    QString statements;
    for (const QString& name : databases) {
        // A statement without a database name is invalid SQL that would make the restore fail.
        if (name != MAIN_DATABASE && !name.trimmed().isEmpty()) {
            statements += QStringLiteral("CREATE TABLE IF NOT EXISTS ") +
                          QString(PHOTOS_TABLE_DDL).replace(QStringLiteral("[DATABASE]"), name) +
                          QLatin1Char(';');
        }
    }
    return statements;
}

void MainWindow::saveDatabase() {
    if (!isConfigured()) {
        Dialogs::warning(this, tr("Xelo - Erreur"), tr("Vous devez d'abord définir les paramètres."));
        return;
    }
    const QStringList databases = AppSettings::getDatabases();
    if (std::none_of(databases.cbegin(), databases.cend(),
                     [](const QString& name) { return !name.trimmed().isEmpty(); })) {
        Dialogs::warning(this, tr("Xelo - Erreur"),
                         tr("Aucune base de données n'est sélectionnée dans le paramétrage."));
        return;
    }

    FileDialogRequest request;
    request.directory = AppSettings::getDestination();
    request.fileMode = QFileDialog::Directory;
    request.setViewMode = true;
    request.viewMode = QFileDialog::Detail;
    const std::optional<QStringList> chosen = Dialogs::current().chooseFiles(this, request);
    if (!chosen || chosen->value(0).trimmed().isEmpty())
        return;
    m_destination = chosen->first();

    if (!replaceTempDir()) {
        endBackupChain();
        return;
    }
    m_timestamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    const QString dumpPath =
        backupFilePath(m_tempDir->path(), AppSettings::getPrefixe(), m_timestamp, SQL_EXTENSION);

    newStepProcess(SLOT(dumpProcessError(QProcess::ProcessError)), SLOT(updateDumpOutputFile()),
                   SLOT(dumpProcessFinished(int, QProcess::ExitStatus)), SLOT(dumpProcessStarted()));

    switch (AppSettings::getVendor()) {
    case 0: {
        const bool ignorePhotos =
            Dialogs::question(this, tr("Xelo - Quitter?"),
                              tr("Voulez-vous ignorer les photos de la sauvegarde?")) == QMessageBox::Yes;
        const QString command =
            mysqlDumpCommandLine(AppSettings::getServer(), AppSettings::getPort(), AppSettings::getPassword(),
                                 databases, ignorePhotos ? photosIgnoreOptions(databases) : QString());
        debugLine(QStringLiteral("DUMP COMMAND = ") + command);

        const QDir appDir(QCoreApplication::applicationDirPath());
        debugLine(QStringLiteral("Files in release folder: ") +
                  appDir.entryList(QDir::Files).join(QStringLiteral(", ")));
        const QString dumpProgram = platform::executableName(QStringLiteral("mysqldump"));
        const QFileInfo bundled(appDir.filePath(dumpProgram));
        if (bundled.exists()) {
            debugLine(dumpProgram + QStringLiteral(" EXISTS in release folder"));
            debugLine(QStringLiteral("Size: %1 bytes").arg(bundled.size()));
            debugLine(QStringLiteral("Is executable: ") +
                      (bundled.isExecutable() ? QStringLiteral("true") : QStringLiteral("false")));
        } else {
            debugLine(dumpProgram + QStringLiteral(" NOT FOUND in release folder!"));
        }

        m_process->setStandardOutputFile(dumpPath);
        platform::startCommandLine(*m_process, command);
        break;
    }
    case 1:
        m_pendingDumps.clear();
        for (const QString& name : databases) {
            if (!name.trimmed().isEmpty())
                m_pendingDumps << name;
        }
        startPostgresDump(m_pendingDumps.takeFirst(), QIODevice::Truncate);
        break;
    default:
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Le nom du vendeur de la base de données est incorrect."));
        delete m_tempDir;
        m_tempDir = nullptr;
        break;
    }
}

// The first database replaces the dump file, each further one is appended to it once the one
// before has finished, so every database lands whole in the one dump.
void MainWindow::startPostgresDump(const QString& database, QIODevice::OpenMode dumpMode) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), AppSettings::getPassword());
    m_process->setProcessEnvironment(environment);
    m_process->setStandardOutputFile(
        backupFilePath(m_tempDir->path(), AppSettings::getPrefixe(), m_timestamp, SQL_EXTENSION), dumpMode);
    platform::startCommandLine(
        *m_process, postgresDumpCommandLine(AppSettings::getServer(), AppSettings::getPort(), database));
}

void MainWindow::endBackupChain() {
    delete m_tempDir;
    m_tempDir = nullptr;
    m_pendingDumps.clear();
    setActionsEnabled(true);
}

void MainWindow::dumpProcessStarted() {
    debugLine(QStringLiteral("Dump process started"));
    setActionsEnabled(false);
}

void MainWindow::updateDumpOutputFile() {
    m_process->readAll();
}

void MainWindow::dumpProcessError(QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart)
        debugLine(QStringLiteral("Process failed to start. Error string : ") + m_process->errorString());
    Dialogs::critical(this, tr("Xelo - Erreur"),
                      tr("Une erreur est survenue: %1").arg(m_process->errorString()));
    endBackupChain();
}

void MainWindow::dumpProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::CrashExit) {
        debugLine(QStringLiteral("Process crashed"));
        endBackupChain();
        return;
    }
    if (exitCode != 0) {
        debugLine(QStringLiteral("Dump process failed %1").arg(exitCode));
        endBackupChain();
        return;
    }
    // An error reported while the program ran has already ended the chain.
    if (!m_tempDir)
        return;
    debugLine(QStringLiteral("Dump finished successfully"));
    if (!m_pendingDumps.isEmpty()) {
        newStepProcess(SLOT(dumpProcessError(QProcess::ProcessError)), SLOT(updateDumpOutputFile()),
                       SLOT(dumpProcessFinished(int, QProcess::ExitStatus)), SLOT(dumpProcessStarted()));
        startPostgresDump(m_pendingDumps.takeFirst(), QIODevice::Append);
        return;
    }
    if (!isConfigured()) {
        Dialogs::warning(this, tr("Xelo - Erreur"), tr("Vous devez d'abord définir les paramètres."));
        endBackupChain();
        return;
    }

    const QString prefix = AppSettings::getPrefixe();
    const QString dumpPath = backupFilePath(m_tempDir->path(), prefix, m_timestamp, SQL_EXTENSION);
    const QString archivePath = backupFilePath(m_tempDir->path(), prefix, m_timestamp, ARCHIVE_EXTENSION);

    QFile dump(dumpPath);
    bool written = dump.open(QIODevice::WriteOnly | QIODevice::Append);
    if (written) {
        QTextStream out(&dump);
        out << photosTableStatements(AppSettings::getDatabases());
        out.flush();
        written = out.status() == QTextStream::Ok && dump.flush();
        dump.close();
    }
    if (!written) {
        Dialogs::critical(this, tr("Xelo - Erreur"), tr("Une erreur est survenue lors de la suvagarde"));
        endBackupChain();
        return;
    }

    const QString sevenZip = sevenZipExecutablePath();
    const QString command = zipCommandLine(sevenZip, archivePath, dumpPath);
    debugLine(QStringLiteral("ZIP COMMAND : ") + command);
    debugLine(QStringLiteral("ZIP_PROGRAM path : ") + sevenZip);

    newStepProcess(SLOT(zipProcessError(QProcess::ProcessError)), SLOT(updateZipOutputFile()),
                   SLOT(zipProcessFinished(int, QProcess::ExitStatus)), SLOT(zipProcessStarted()));
    platform::startCommandLine(*m_process, command);
    // A failed start has already ended the chain through zipProcessError.
    if (!m_process->waitForStarted(-1)) {
        debugLine(QStringLiteral("Process failed to start"));
        Dialogs::warning(this, tr("Xelo - Erreur"), tr("Impossible de lancer le programme."));
    }
}

void MainWindow::zipProcessStarted() {
    debugLine(QStringLiteral("Debut de compression de la sauvegarde."));
}

void MainWindow::updateZipOutputFile() {
    const QByteArray data = m_process->readAll();
    debugLine(QStringLiteral("NEW DATA READ FROM ZIP PROCESS : ") + QString::fromUtf8(data) +
              QStringLiteral(" LENGTH = ") + QString::number(data.size()));
}

void MainWindow::zipProcessError(QProcess::ProcessError) {
    debugLine(QStringLiteral("Une erreur est survenue lors de la compression de la sauvegarde. : ") +
              QStringLiteral(" Error string : ") + m_process->errorString());
    endBackupChain();
}

void MainWindow::zipProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::CrashExit) {
        debugLine(QStringLiteral("Zip process crashed. Error code : %1 Error string : %2")
                      .arg(exitCode)
                      .arg(m_process->errorString()));
    } else if (exitCode == 0 && m_tempDir) {
        debugLine(QStringLiteral("Compression de la sauvegarde terminée"));
        const QString prefix = AppSettings::getPrefixe();
        const QString archivePath = backupFilePath(m_tempDir->path(), prefix, m_timestamp, ARCHIVE_EXTENSION);
        const QString backupPath = backupFilePath(m_destination, prefix, m_timestamp, BACKUP_EXTENSION);
        QString error;
        if (writeBackupFile(archivePath, backupPath, &error)) {
            Dialogs::information(this, tr("Xelo - Sauvegarde"), tr("Sauvegarde effectuée avec succès."));
        } else {
            debugLine(QStringLiteral("Backup file not written: ") + backupPath + QStringLiteral(" : ") +
                      error);
            Dialogs::critical(this, tr("Xelo - Erreur"),
                              tr("La sauvegarde n'a pas pu être écrite dans le fichier %1.")
                                  .arg(QDir::toNativeSeparators(backupPath)));
        }
    } else if (exitCode != 0) {
        debugLine(QStringLiteral("Zip process failed. Error code : %1 Error string : %2")
                      .arg(exitCode)
                      .arg(m_process->errorString()));
    }
    endBackupChain();
}

void MainWindow::performDatabaseDump() {
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                            platform::executableName(QStringLiteral("mysqldump"));
    if (!QFileInfo::exists(program)) {
        debugLine(platform::executableName(QStringLiteral("mysqldump")) + QStringLiteral(" NOT FOUND!"));
        return;
    }
    const QStringList arguments = {QStringLiteral("-u"),
                                   QStringLiteral("root"),
                                   QStringLiteral("-p") + DB_ROOT_PASSWORD,
                                   QStringLiteral("-h"),
                                   QStringLiteral("127.0.0.1"),
                                   QStringLiteral("-P"),
                                   QStringLiteral("3316"),
                                   QStringLiteral("--ssl=0"),
                                   QStringLiteral("--databases"),
                                   QStringLiteral("bd_2024_2025"),
                                   QStringLiteral("veldin"),
                                   QStringLiteral("bd_2025_2026"),
                                   QStringLiteral("--triggers"),
                                   QStringLiteral("--routines"),
                                   QStringLiteral("--add-drop-database"),
                                   QStringLiteral("--add-drop-table"),
                                   QStringLiteral("--ignore-table=bd_2024_2025.photos"),
                                   QStringLiteral("--ignore-table=bd_2025_2026.photos")};
    debugLine(QStringLiteral("Running: ") + program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));

    QProcess process;
    process.setWorkingDirectory(QCoreApplication::applicationDirPath());
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(5000)) {
        debugLine(QStringLiteral("Failed to start: ") + process.errorString());
        return;
    }
    process.waitForFinished(60000);
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty())
        debugLine(QStringLiteral("Error output: ") + QString::fromUtf8(errors));
    const QByteArray output = process.readAllStandardOutput();
    if (!output.isEmpty())
        debugLine(QStringLiteral("Success output (first 500 chars): ") + QString::fromUtf8(output.left(500)));

    debugLine(QStringLiteral("Exit code: %1").arg(process.exitCode()));
    if (process.exitCode() == 0) {
        debugLine(QStringLiteral("Dump successful!"));
        QFile file(QStringLiteral("backup.sql"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(output);
            file.close();
            debugLine(QStringLiteral("Backup saved to backup.sql"));
        }
    } else {
        debugLine(QStringLiteral("Dump failed with code: %1").arg(process.exitCode()));
    }
}

void MainWindow::encryptProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    qDebug() << "Exit code : " << exitCode << " Exit status " << exitStatus;
}

void MainWindow::encryptProcessError(QProcess::ProcessError error) {
    qDebug() << "Error " << error;
}

void MainWindow::encryptProcessStarted() {}

void MainWindow::decryptProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    qDebug() << "Decrypt process finished. Exit code : " << exitCode << " Exit status : " << exitStatus;
}

void MainWindow::decryptProcessError(QProcess::ProcessError error) {
    qDebug() << "Decrypt process error : " << error;
}

void MainWindow::decryptProcessStarted() {
    qDebug() << "Decrypt process started";
}
