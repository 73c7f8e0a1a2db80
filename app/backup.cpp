#include "mainwindow.h"

#include "appsettings.h"
#include "backupfiles.h"
#include "commandlines.h"
#include "constants.h"
#include "dialogs.h"
#include "encryptedfile.h"
#include "installpaths.h"
#include "logger.h"
#include "operationboxes.h"
#include "platform.h"
#include "portcheck.h"
#include "settingsstore.h"
#include "stepprocess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

const StepSlots<MainWindow> DUMP_STEP = {&MainWindow::dumpProcessError, &MainWindow::updateDumpOutputFile,
                                         &MainWindow::dumpProcessFinished, &MainWindow::dumpProcessStarted};
const StepSlots<MainWindow> ZIP_STEP = {&MainWindow::zipProcessError, &MainWindow::updateZipOutputFile,
                                        &MainWindow::zipProcessFinished, &MainWindow::zipProcessStarted};

// Where the release folder's own mysqldump stands: diagnostics only, the system finds the program.
void logBundledDumpProgram() {
    const QDir appDir(QCoreApplication::applicationDirPath());
    debugLine(QStringLiteral("Files in release folder: ") +
              appDir.entryList(QDir::Files).join(QStringLiteral(", ")));
    const QString dumpProgram = platform::executableName(QStringLiteral("mysqldump"));
    const QFileInfo bundled(appDir.filePath(dumpProgram));
    if (!bundled.exists()) {
        debugLine(dumpProgram + QStringLiteral(" NOT FOUND in release folder!"));
        return;
    }
    debugLine(dumpProgram + QStringLiteral(" EXISTS in release folder"));
    debugLine(QStringLiteral("Size: %1 bytes").arg(bundled.size()));
    debugLine(QStringLiteral("Is executable: ") +
              (bundled.isExecutable() ? QStringLiteral("true") : QStringLiteral("false")));
}

// The photos statements are MySQL's own: a PostgreSQL restore would stop on them.
bool appendPhotosStatements(const QString& dumpPath) {
    if (AppSettings::getVendor() != VENDOR_MYSQL)
        return true;
    QFile dump(dumpPath);
    if (!dump.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QTextStream out(&dump);
    out << photosTableStatements(AppSettings::getDatabases());
    out.flush();
    return out.status() == QTextStream::Ok && dump.flush();
}

} // namespace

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
    const std::optional<QString> folder = chooseFolder();
    if (!folder)
        return;
    m_destination = *folder;

    if (!replaceTempDir()) {
        endChain();
        return;
    }
    m_timestamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));

    switch (AppSettings::getVendor()) {
    case VENDOR_MYSQL:
        startMysqlDump(databases);
        break;
    case VENDOR_POSTGRESQL:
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
        endChain();
        break;
    }
}

void MainWindow::startMysqlDump(const QStringList& databases) {
    const bool ignorePhotos =
        Dialogs::question(this, tr("Xelo - Quitter?"),
                          tr("Voulez-vous ignorer les photos de la sauvegarde?")) == QMessageBox::Yes;
    const CommandLine command =
        mysqlDumpCommandLine(AppSettings::getServer(), AppSettings::getPort(), AppSettings::getPassword(),
                             databases, ignorePhotos ? photosIgnoreOptions(databases) : QStringList());
    debugLine(QStringLiteral("DUMP COMMAND = ") + command.text());
    logBundledDumpProgram();
    // mysqldump takes no connect timeout: against a hung server the chain would never end.
    if (serverStaysSilent(AppSettings::getServer(), AppSettings::getPort(),
                          std::chrono::seconds(CLIENT_CONNECT_TIMEOUT))) {
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("La sauvegarde a échoué à l'étape de l'export des données :") +
                              QLatin1Char(' ') +
                              silentServerText(AppSettings::getServer(), AppSettings::getPort()));
        endChain();
        return;
    }

    StepSetup setup;
    setup.outputFile =
        backupFilePath(m_tempDir->path(), AppSettings::getPrefixe(), m_timestamp, SQL_EXTENSION);
    startStep(renewStepProcess(m_process, this, DUMP_STEP), command, setup);
}

// The first database replaces the dump file, each further one is appended to it once the one
// before has finished, so every database lands whole in the one dump.
void MainWindow::startPostgresDump(const QString& database, QIODevice::OpenMode dumpMode) {
    StepSetup setup;
    setup.outputFile =
        backupFilePath(m_tempDir->path(), AppSettings::getPrefixe(), m_timestamp, SQL_EXTENSION);
    setup.outputMode = dumpMode;
    setup.postgresPassword = AppSettings::getPassword();
    startStep(renewStepProcess(m_process, this, DUMP_STEP),
              postgresDumpCommandLine(AppSettings::getServer(), AppSettings::getPort(), database), setup);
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
    endChain();
}

void MainWindow::dumpProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::CrashExit) {
        debugLine(QStringLiteral("Process crashed"));
        endChain();
        return;
    }
    if (exitCode != 0) {
        debugLine(QStringLiteral("Dump process failed %1").arg(exitCode));
        if (m_tempDir) {
            Dialogs::critical(this, tr("Xelo - Erreur"),
                              failedStepText(tr("La sauvegarde a échoué à l'étape de l'export des données :"),
                                             exitCode, exitStatus));
        }
        endChain();
        return;
    }
    // An error reported while the program ran has already ended the chain.
    if (!m_tempDir)
        return;
    debugLine(QStringLiteral("Dump finished successfully"));
    if (!m_pendingDumps.isEmpty()) {
        startPostgresDump(m_pendingDumps.takeFirst(), QIODevice::Append);
        return;
    }
    if (!isConfigured()) {
        Dialogs::warning(this, tr("Xelo - Erreur"), tr("Vous devez d'abord définir les paramètres."));
        endChain();
        return;
    }

    const QString prefix = AppSettings::getPrefixe();
    const QString dumpPath = backupFilePath(m_tempDir->path(), prefix, m_timestamp, SQL_EXTENSION);
    const QString archivePath = backupFilePath(m_tempDir->path(), prefix, m_timestamp, ARCHIVE_EXTENSION);

    if (!appendPhotosStatements(dumpPath)) {
        Dialogs::critical(this, tr("Xelo - Erreur"), tr("Une erreur est survenue lors de la suvagarde"));
        endChain();
        return;
    }

    const QString sevenZip = sevenZipExecutablePath();
    const CommandLine command = zipCommandLine(sevenZip, archivePath, dumpPath);
    debugLine(QStringLiteral("ZIP COMMAND : ") + command.text());
    debugLine(QStringLiteral("ZIP_PROGRAM path : ") + sevenZip);

    QProcess& zip = renewStepProcess(m_process, this, ZIP_STEP);
    startStep(zip, command);
    // A failed start has already ended the chain through zipProcessError.
    if (!zip.waitForStarted(-1)) {
        debugLine(QStringLiteral("Process failed to start"));
        Dialogs::warning(this, tr("Xelo - Erreur"), tr("Impossible de lancer le programme."));
    }
}

void MainWindow::zipProcessStarted() {
    debugLine(QStringLiteral("Debut de compression de la sauvegarde."));
}

void MainWindow::updateZipOutputFile() {
    const QByteArray output = m_process->readAll();
    debugLine(QStringLiteral("NEW DATA READ FROM ZIP PROCESS : ") + QString::fromUtf8(output) +
              QStringLiteral(" LENGTH = ") + QString::number(output.size()));
}

void MainWindow::zipProcessError(QProcess::ProcessError) {
    debugLine(QStringLiteral("Une erreur est survenue lors de la compression de la sauvegarde. : ") +
              QStringLiteral(" Error string : ") + m_process->errorString());
    endChain();
}

void MainWindow::zipProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    const QString zipFailed = tr("La sauvegarde a échoué à l'étape de la compression :");
    if (exitStatus == QProcess::CrashExit) {
        debugLine(QStringLiteral("Zip process crashed. Error code : %1 Error string : %2")
                      .arg(exitCode)
                      .arg(m_process->errorString()));
        Dialogs::critical(this, tr("Xelo - Erreur"), failedStepText(zipFailed, exitCode, exitStatus));
    } else if (exitCode == 0 && m_tempDir) {
        debugLine(QStringLiteral("Compression de la sauvegarde terminée"));
        const QString prefix = AppSettings::getPrefixe();
        const QString archivePath = backupFilePath(m_tempDir->path(), prefix, m_timestamp, ARCHIVE_EXTENSION);
        const QString backupPath = backupFilePath(m_destination, prefix, m_timestamp, BACKUP_EXTENSION);
        const QString error = writeEncryptedFile(archivePath, backupPath);
        if (error.isEmpty()) {
            Dialogs::information(this, tr("Xelo - Sauvegarde"), tr("Sauvegarde effectuée avec succès."));
        } else {
            debugLine(QStringLiteral("Backup file not written: ") + backupPath + QStringLiteral(" : ") +
                      error);
            Dialogs::critical(this, tr("Xelo - Erreur"),
                              tr("La sauvegarde n'a pas pu être écrite dans le fichier %1 : %2.")
                                  .arg(QDir::toNativeSeparators(backupPath), error));
        }
    } else if (exitCode != 0) {
        debugLine(QStringLiteral("Zip process failed. Error code : %1 Error string : %2")
                      .arg(exitCode)
                      .arg(m_process->errorString()));
        Dialogs::critical(this, tr("Xelo - Erreur"), failedStepText(zipFailed, exitCode, exitStatus));
    }
    endChain();
}
