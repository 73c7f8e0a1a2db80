#include "restore.h"

#include "appsettings.h"
#include "backup.h"
#include "constants.h"
#include "dialogs.h"
#include "installpaths.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "settingsstore.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <exception>

QString unzipCommandLine(const QString& sevenZip, const QString& archive, const QString& folder) {
    return QStringLiteral("\"%1\" e -t7z -aoa -p%2 \"%3\" -o\"%4\"")
        .arg(sevenZip, ARCHIVE_PASSWORD, archive, folder);
}

QString restoreCommandLine(int vendor, const QString& server, int port, const QString& password) {
    switch (vendor) {
    case 0:
        return QStringLiteral("\"%1\" -u %2 -p%3 -h %4 -P %5")
            .arg(platform::executableName(QStringLiteral("mysql")), ROOT_USER, password, server,
                 QString::number(port));
    case 1:
        // psql takes its password from PGPASSWORD.
        return QStringLiteral("\"%1\" -U %2 -h %3 -p %4")
            .arg(PSQL_PATH, POSTGRES_USER, server, QString::number(port));
    default:
        return QString();
    }
}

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
        endRestore();
        return;
    }

    if (!isConfigured()) {
        Dialogs::warning(this, tr("Xelo - Restauration de la base de données"),
                         tr("Vous devez d'abord définir les paramètres du serveur."));
        endRestore();
        return;
    }

    m_timestamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    const QString archivePath =
        backupFilePath(m_tempDir->path(), AppSettings::getPrefixe(), m_timestamp, ARCHIVE_EXTENSION);

    qDebug().noquote() << QStringLiteral("DECRYPTING FILE FROM ") + backupPath + QStringLiteral(" TO ") +
                              archivePath;
    try {
        decryptFile(backupPath, archivePath, CRYPTO_PASSPHRASE);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("DECRYPTION FAILED: ") + QString::fromLocal8Bit(e.what());
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Impossible de déchiffrer le fichier %1 : il est introuvable, endommagé ou "
                             "ce n'est pas une sauvegarde valide.")
                              .arg(QDir::toNativeSeparators(backupPath)));
        endRestore();
        return;
    }
    qDebug().noquote() << QStringLiteral("FILE SUCCESSFULLY DECRYPTED FROM ") + backupPath +
                              QStringLiteral(" TO ") + archivePath;

    const QString command = unzipCommandLine(sevenZipExecutablePath(), archivePath, m_tempDir->path());
    qDebug().noquote() << QStringLiteral("UNZIP COMMAND : ") + command;

    setActionsEnabled(false);
    newStepProcess(SLOT(unzipProcessError(QProcess::ProcessError)), SLOT(updateUnzipOutputFile()),
                   SLOT(unzipProcessFinished(int, QProcess::ExitStatus)), SLOT(unzipProcessStarted()));
    platform::startCommandLine(*m_process, command);
}

void MainWindow::unzipProcessStarted() {
    qDebug().noquote() << QStringLiteral("Décompression de la sauvegarde.");
    setActionsEnabled(false);
}

void MainWindow::updateUnzipOutputFile() {
    qDebug().noquote() << QStringLiteral("updateUnzipOutputFile");
}

void MainWindow::unzipProcessError(QProcess::ProcessError error) {
    qDebug().noquote() << QStringLiteral("Erreur lors de la décompression de la sauvegarde : ") +
                              m_process->errorString();
    if (error == QProcess::FailedToStart)
        qDebug().noquote() << QStringLiteral("Unzip process failed to start");
    endRestore();
}

void MainWindow::unzipProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::CrashExit || exitCode != 0) {
        qDebug().noquote() << QStringLiteral("Erreur lors de la décompression de la sauvegarde : ") +
                                  m_process->errorString();
        endRestore();
        return;
    }
    // An error reported while 7-Zip ran has already ended the restore.
    if (!m_tempDir)
        return;

    const int vendor = AppSettings::getVendor();
    const QString command = restoreCommandLine(vendor, AppSettings::getServer(), AppSettings::getPort(),
                                               AppSettings::getPassword());
    if (vendor != 0 && vendor != 1)
        qDebug().noquote() << QStringLiteral("Unknown database.");
    qDebug().noquote() << QStringLiteral("RESTORE COMMAND : ") + command;

    newStepProcess(SLOT(restoreProcessError(QProcess::ProcessError)), SLOT(updateRestoreOutputFile()),
                   SLOT(restoreProcessFinished(int, QProcess::ExitStatus)), SLOT(restoreProcessStarted()));
    if (vendor == 1) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), AppSettings::getPassword());
        m_process->setProcessEnvironment(environment);
    }

    QDir folder(m_tempDir->path());
    folder.setNameFilters({QStringLiteral("*.") + SQL_EXTENSION});
    const QStringList dumps = folder.entryList();
    if (dumps.size() != 1) {
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Impossible de trouver le fichier de sauvegarde sql."));
        endRestore();
        return;
    }
    qDebug().noquote() << QStringLiteral("RESTORE: SQL FILE FOUND AT ") + dumps.first();
    m_process->setStandardInputFile(m_tempDir->path() + QLatin1Char('/') + dumps.first());
    platform::startCommandLine(*m_process, command);
    m_process->waitForStarted(-1);
}

void MainWindow::restoreProcessStarted() {
    qDebug().noquote() << QStringLiteral("Restore process started");
}

void MainWindow::updateRestoreOutputFile() {
    qDebug().noquote() << QStringLiteral("Update restore output file");
}

void MainWindow::restoreProcessError(QProcess::ProcessError) {
    qDebug().noquote() << QStringLiteral(
                              "[processRestoreError] Une erreur est survenue lors de la restauration : ") +
                              m_process->errorString();
    Dialogs::critical(this, tr("Xelo - Erreur"),
                      tr("Une erreur est survenue lors de la restauration : %1 : %2")
                          .arg(m_process->errorString(), QString::number(m_process->exitCode())));
    endRestore();
}

void MainWindow::restoreProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::CrashExit || exitCode != 0) {
        qDebug().noquote()
            << QStringLiteral("[processRestoreFinished] Une erreur est survenue lors de la restauration : "
                              "errorString = ") +
                   m_process->errorString() + QStringLiteral(" exitCode = ") + QString::number(exitCode);
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Une erreur est survenue lors de la restauration : %1 : %2")
                              .arg(m_process->errorString(), QString::number(m_process->exitCode())));
    } else {
        qDebug().noquote() << QStringLiteral("Restauration effectuée avec succès.");
        delete m_tempDir;
        m_tempDir = nullptr;
        Dialogs::information(this, tr("Xelo - Restauration"), tr("Restauration effectuée avec succès."));
    }
    endRestore();
}

// Every ending of a restore, success or failure, removes its scratch files and leaves the busy state.
void MainWindow::endRestore() {
    delete m_tempDir;
    m_tempDir = nullptr;
    setActionsEnabled(true);
}
