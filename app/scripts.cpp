#include "mainwindow.h"

#include "constants.h"
#include "dialogs.h"
#include "encryptedfile.h"
#include "logger.h"
#include "operationboxes.h"
#include "scriptrunner.h"
#include "stepprocess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString PATCH_ACCESS_CODE = QStringLiteral("quillmar");

const StepSlots<MainWindow> EXECUTE_STEP = {
    &MainWindow::executeProcessError, &MainWindow::updateExecuteOutputFile,
    &MainWindow::executeProcessFinished, &MainWindow::executeProcessStarted};

} // namespace

void MainWindow::executeScript(QFile* script, bool wait, const QString& database) {
    const ScriptRunner runner(database);
    if (runner.isEmpty())
        return;

    runner.run(renewStepProcess(m_process, this, EXECUTE_STEP), script->fileName(), wait);
}

void MainWindow::executeProcessStarted() {
    debugLine(QStringLiteral("Execute process started"));
}

void MainWindow::updateExecuteOutputFile() {
    debugLine(QStringLiteral("Update execute output file"));
}

void MainWindow::executeProcessError(QProcess::ProcessError error) {
    scriptProcessErrorBox(this, *m_process, error);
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
        // The client's own words, on their own lines: Qt's error string says nothing of a failed statement.
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Une erreur est survenue lors de l'exécution du script.' : %1")
                              .arg(QLatin1Char('\n') + clientWords(*m_process)));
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

    const std::unique_ptr<QTemporaryDir> tempDir = temporaryFolderOrBox(this, tr("Xelo - Erreur"));
    if (!tempDir)
        return;
    QFile script(tempDir->path() + QStringLiteral("/file.sql"));
    if (!decryptOrBox(this, patchPath, script.fileName(), tr("Xelo - Erreur"),
                      undecryptablePatchText(QDir::toNativeSeparators(patchPath))))
        return;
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

    const QString error = writeEncryptedFile(sqlPath, patchPath);
    if (!error.isEmpty()) {
        debugLine(QStringLiteral("PATCH NOT CREATED: ") + error);
        Dialogs::critical(
            this, tr("Xelo - Erreur"),
            tr("Impossible de créer le patch %1 : %2").arg(QDir::toNativeSeparators(patchPath), error));
    }
}
