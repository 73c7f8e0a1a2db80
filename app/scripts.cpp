#include "mainwindow.h"

#include "constants.h"
#include "dialogs.h"
#include "logger.h"
#include "passphrasecipher.h"
#include "scriptrunner.h"
#include "stepprocess.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <exception>

namespace {

const QString PATCH_ACCESS_CODE = QStringLiteral("quillmar");

// The patch is enciphered into a scratch file and saved in one step, so a failure neither leaves a
// partial patch nor destroys the one it would have replaced.
bool writePatch(const QString& sqlPath, const QString& patchPath, QString* error) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *error = scratch.errorString();
        return false;
    }
    const QString enciphered = scratch.filePath(QStringLiteral("file.patch"));
    try {
        encryptFile(sqlPath, enciphered, CRYPTO_PASSPHRASE);
    } catch (const std::exception& e) {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    QFile input(enciphered);
    QSaveFile output(patchPath);
    if (!input.open(QIODevice::ReadOnly)) {
        *error = input.errorString();
        return false;
    }
    if (!output.open(QIODevice::WriteOnly) || output.write(input.readAll()) != input.size() ||
        !output.commit()) {
        *error = output.errorString();
        return false;
    }
    return true;
}

} // namespace

void MainWindow::executeScript(QFile* script, bool wait, const QString& database) {
    const ScriptRunner runner(database);
    if (runner.isEmpty())
        return;

    m_process = newStepProcess(
        this, {SLOT(executeProcessError(QProcess::ProcessError)), SLOT(updateExecuteOutputFile()),
               SLOT(executeProcessFinished(int, QProcess::ExitStatus)), SLOT(executeProcessStarted())});
    debugLine(QStringLiteral("File name = ") + script->fileName());
    runner.run(*m_process, script->fileName(), wait);
}

void MainWindow::executeProcessStarted() {
    debugLine(QStringLiteral("Execute process started"));
}

void MainWindow::updateExecuteOutputFile() {
    debugLine(QStringLiteral("Update execute output file"));
}

void MainWindow::executeProcessError(QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart)
        debugLine(QStringLiteral("Execute process failed to start "));
    debugLine(
        QStringLiteral("[processExecuteError] Une erreur est survenue lors de l'exécution du script' : ") +
        m_process->errorString());
    Dialogs::critical(
        this, tr("Xelo - Erreur"),
        tr("Une erreur est survenue lors de l'exécution du script : %1").arg(m_process->errorString()));
    setActionsEnabled(true);
}

void MainWindow::executeProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::NormalExit && exitCode == 0) {
        debugLine(QStringLiteral("Exécution du script effectuée avec succès."));
        Dialogs::information(this, tr("Xelo - Exécution d'un script"),
                             tr("Exécution du script effectuée avec succès."));
    } else {
        debugLine(QStringLiteral("[processExecuteFinished] Une erreur est survenue lors de l'exécution du "
                                 "script' : errorString = ") +
                  m_process->errorString() + QStringLiteral(" exitCode = ") + QString::number(exitCode));
        Dialogs::critical(
            this, tr("Xelo - Erreur"),
            tr("Une erreur est survenue lors de l'exécution du script.' : %1").arg(m_process->errorString()));
    }
    setActionsEnabled(true);
}

void MainWindow::applyPach() {
    const QString patchPath = Dialogs::getOpenFileName(this, tr("Ouvrir"), tr("PATCH File (*.patch)"));
    if (patchPath.trimmed().isEmpty())
        return;
    if (!patchPath.endsWith(QStringLiteral(".patch"), Qt::CaseInsensitive)) {
        Dialogs::warning(this, tr("Invalid file."), tr("The file must be a valid patch file."));
        return;
    }

    QTemporaryDir tempDir;
    if (!tempDir.isValid()) {
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Impossible de créer un dossier temporaire : %1").arg(tempDir.errorString()));
        return;
    }
    QFile script(tempDir.path() + QStringLiteral("/file.sql"));
    try {
        decryptFile(patchPath, script.fileName(), CRYPTO_PASSPHRASE);
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("DECRYPTION FAILED: ") + QString::fromLocal8Bit(e.what()));
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Impossible de déchiffrer le fichier %1 : il est introuvable, endommagé ou ce "
                             "n'est pas un patch valide.")
                              .arg(QDir::toNativeSeparators(patchPath)));
        return;
    }
    executeScript(&script, true, QString());
}

void MainWindow::createPatch() {
    bool ok = false;
    const QString code =
        Dialogs::current().getText(this, tr("Créer un patch"), tr("Veuillez saisir un mot de passe : "),
                                   QLineEdit::Password, QString(), &ok);
    if (!ok || code.isEmpty() || code != PATCH_ACCESS_CODE)
        return;

    const QString sqlPath = Dialogs::getOpenFileName(this, tr("Ouvrir"), tr("SQL File (*.sql)"));
    if (sqlPath.trimmed().isEmpty())
        return;
    if (!sqlPath.endsWith(QStringLiteral(".sql"), Qt::CaseInsensitive)) {
        Dialogs::warning(this, tr("Invalid file."), tr("The file must be a valid sql file."));
        return;
    }
    const QString patchPath = sqlPath.left(sqlPath.size() - 4) + QStringLiteral(".patch");

    QString error;
    if (!writePatch(sqlPath, patchPath, &error)) {
        debugLine(QStringLiteral("PATCH NOT CREATED: ") + error);
        Dialogs::critical(
            this, tr("Xelo - Erreur"),
            tr("Impossible de créer le patch %1 : %2").arg(QDir::toNativeSeparators(patchPath), error));
    }
}
