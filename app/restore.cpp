#include "mainwindow.h"

#include "appsettings.h"
#include "backupfiles.h"
#include "clientfailure.h"
#include "clientoutput.h"
#include "commandlines.h"
#include "constants.h"
#include "dialogs.h"
#include "installpaths.h"
#include "logger.h"
#include "operationboxes.h"
#include "settingsstore.h"
#include "stepprocess.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

namespace {

const StepSlots<MainWindow> UNZIP_STEP = {&MainWindow::unzipProcessError, &MainWindow::updateUnzipOutputFile,
                                          &MainWindow::unzipProcessFinished,
                                          &MainWindow::unzipProcessStarted};
const StepSlots<MainWindow> RESTORE_STEP = {
    &MainWindow::restoreProcessError, &MainWindow::updateRestoreOutputFile,
    &MainWindow::restoreProcessFinished, &MainWindow::restoreProcessStarted};

} // namespace

void MainWindow::restoreDatabase() {
    if (Dialogs::question(
            this, tr("Restauration de la base de données."),
            tr("Cette opération est irréversible, elle pourrait écraser des données existantes, "
               "si vous en avez ou si vous n'êtes pas sûr, veuillez faire une sauvegarde avant "
               "de procéder à la restauration. \nVoulez-vous effectuer la restauration "
               "maintenant ?"),
            QMessageBox::No) != QMessageBox::Yes)
        return;

    FileDialogRequest request;
    request.fileMode = QFileDialog::AnyFile;
    request.acceptMode = QFileDialog::AcceptOpen;
    request.options = QFileDialog::DontResolveSymlinks;
    const std::optional<QStringList> selection = Dialogs::current().chooseFiles(this, request);
    // A blank answer is a cancel: decrypting "" would write nothing and the restore fail unseen.
    if (!selection || (selection->size() == 1 && selection->first().trimmed().isEmpty()))
        return;
    if (selection->size() != 1) {
        Dialogs::warning(this, tr("Xelo - Avertissement"), tr("Vous devez sélectionner un seul fichier."));
        return;
    }
    const QString backupPath = selection->first();

    if (!replaceTempDir()) {
        endChain();
        return;
    }

    if (!isConfigured()) {
        Dialogs::warning(this, tr("Xelo - Restauration de la base de données"),
                         tr("Vous devez d'abord définir les paramètres du serveur."));
        endChain();
        return;
    }

    m_timestamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    const QString archivePath =
        backupFilePath(m_tempDir->path(), AppSettings::getPrefixe(), m_timestamp, ARCHIVE_EXTENSION);

    debugLine(QStringLiteral("DECRYPTING FILE FROM ") + backupPath + QStringLiteral(" TO ") + archivePath);
    if (!decryptOrBox(this, backupPath, archivePath, tr("Xelo - Erreur"),
                      tr("Impossible de déchiffrer le fichier %1 : il est endommagé ou ce n'est pas une "
                         "sauvegarde valide.")
                          .arg(QDir::toNativeSeparators(backupPath)))) {
        endChain();
        return;
    }
    debugLine(QStringLiteral("FILE SUCCESSFULLY DECRYPTED FROM ") + backupPath + QStringLiteral(" TO ") +
              archivePath);

    const CommandLine command = unzipCommandLine(sevenZipExecutablePath(), archivePath, m_tempDir->path());
    debugLine(QStringLiteral("UNZIP COMMAND : ") + command.text());

    setActionsEnabled(false);
    startStep(renewStepProcess(m_process, this, UNZIP_STEP), command);
}

void MainWindow::unzipProcessStarted() {
    debugLine(QStringLiteral("Décompression de la sauvegarde."));
    setActionsEnabled(false);
}

void MainWindow::updateUnzipOutputFile() {
    debugLine(QStringLiteral("updateUnzipOutputFile"));
}

void MainWindow::unzipProcessError(QProcess::ProcessError error) {
    debugLine(QStringLiteral("Erreur lors de la décompression de la sauvegarde : ") +
              m_process->errorString());
    if (error == QProcess::FailedToStart) {
        debugLine(QStringLiteral("Unzip process failed to start"));
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("La restauration a échoué à l'étape de la décompression : impossible de lancer "
                             "%1 (%2).")
                              .arg(m_process->program(), m_process->errorString()));
    }
    endChain();
}

void MainWindow::unzipProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::CrashExit || exitCode != 0) {
        debugLine(QStringLiteral("Erreur lors de la décompression de la sauvegarde : ") +
                  m_process->errorString());
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          failedStepText(tr("La restauration a échoué à l'étape de la décompression :"),
                                         exitCode, exitStatus));
        endChain();
        return;
    }
    // An error reported while 7-Zip ran has already ended the restore.
    if (!m_tempDir)
        return;

    const int vendor = AppSettings::getVendor();
    const CommandLine command = restoreCommandLine(vendor, AppSettings::getServer(), AppSettings::getPort(),
                                                   AppSettings::getPassword());
    if (vendor != VENDOR_MYSQL && vendor != VENDOR_POSTGRESQL)
        debugLine(QStringLiteral("Unknown database."));
    debugLine(QStringLiteral("RESTORE COMMAND : ") + command.text());

    QDir folder(m_tempDir->path());
    folder.setNameFilters({QStringLiteral("*.") + SQL_EXTENSION});
    const QStringList dumps = folder.entryList();
    if (dumps.size() != 1) {
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Impossible de trouver le fichier de sauvegarde sql."));
        endChain();
        return;
    }
    debugLine(QStringLiteral("RESTORE: SQL FILE FOUND AT ") + dumps.first());
    StepSetup setup;
    setup.inputFile = m_tempDir->path() + QLatin1Char('/') + dumps.first();
    if (vendor == VENDOR_POSTGRESQL)
        setup.postgresPassword = AppSettings::getPassword();
    renewStepProcess(m_process, this, RESTORE_STEP);
    startStep(*m_process, command, setup);
    m_process->waitForStarted(-1);
}

void MainWindow::restoreProcessStarted() {
    debugLine(QStringLiteral("Restore process started"));
}

void MainWindow::updateRestoreOutputFile() {
    debugLine(QStringLiteral("Update restore output file"));
}

void MainWindow::restoreProcessError(QProcess::ProcessError) {
    debugLine(QStringLiteral("[processRestoreError] Une erreur est survenue lors de la restauration : ") +
              m_process->errorString());
    Dialogs::critical(this, tr("Xelo - Erreur"),
                      tr("Une erreur est survenue lors de la restauration : %1 : %2")
                          .arg(m_process->errorString(), QString::number(m_process->exitCode())));
    endChain();
}

void MainWindow::restoreProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::CrashExit || exitCode != 0) {
        debugLine(QStringLiteral("[processRestoreFinished] Une erreur est survenue lors de la restauration : "
                                 "errorString = ") +
                  m_process->errorString() + QStringLiteral(" exitCode = ") + QString::number(exitCode));
        // The client's own words in place of Qt's "Unknown error".
        const QString output = ClientOutput::errorText(*m_process);
        QString text = tr("Une erreur est survenue lors de la restauration : %1 : %2")
                           .arg(output.isEmpty() ? m_process->errorString() : clientWords(output),
                                QString::number(m_process->exitCode()));
        if (exitStatus == QProcess::CrashExit || !failedBeforeRunning(output)) {
            text += QStringLiteral("\n\n") +
                    tr("La restauration s'est arrêtée en cours de route : la base de données peut maintenant "
                       "être incomplète.");
        }
        Dialogs::critical(this, tr("Xelo - Erreur"), text);
    } else {
        debugLine(QStringLiteral("Restauration effectuée avec succès."));
        m_tempDir.reset();
        Dialogs::information(this, tr("Xelo - Restauration"), tr("Restauration effectuée avec succès."));
    }
    endChain();
}
