#include "mainwindow.h"

#include "appsettings.h"
#include "constants.h"
#include "dialogs.h"
#include "operationboxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QTemporaryDir>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setupUi(this);
    setWindowTitle(APPLICATION_NAME);
    m_process = nullptr;
    progressBar->hide();

    connect(actionFichierParametres, &QAction::triggered, this, &MainWindow::editSetting);
    connect(actionGenerateConfigFile, &QAction::triggered, this, &MainWindow::generateConfigFile);
    connect(actionFichierQuitter, &QAction::triggered, this, &MainWindow::quit);
    connect(actionInstallerServeur, &QAction::triggered, this, &MainWindow::installServer);
    connect(actionBaseDeDonneesCreer, &QAction::triggered, this, &MainWindow::createDatabase);
    connect(actionExporterDonneesBase, &QAction::triggered, this, &MainWindow::exportBaseData);
    connect(actionImporterDonneesBase, &QAction::triggered, this, &MainWindow::importBaseData);
    connect(actionBaseDeDonneesMettreAJour, &QAction::triggered, this, &MainWindow::applyPach);
    connect(actionSomeBaseDeDonneesMettreAJour, &QAction::triggered, this, &MainWindow::applyPachSelectedDB);
    connect(actionBaseDeDonneesSauvegarder, &QAction::triggered, this, &MainWindow::saveDatabase);
    connect(actionBaseDeDonneesRestaurer, &QAction::triggered, this, &MainWindow::restoreDatabase);
    connect(actionBaseDeDonnesCreerPatch, &QAction::triggered, this, &MainWindow::createPatch);
    connect(actionAPropos, &QAction::triggered, this, &MainWindow::about);
    connect(actionAProposDeQt, &QAction::triggered, qApp, &QApplication::aboutQt);

    loadSettings();
}

MainWindow::~MainWindow() = default;

void MainWindow::setActionsEnabled(bool enabled) {
    actionFichierParametres->setEnabled(enabled);
    actionFichierQuitter->setEnabled(enabled);
    actionBaseDeDonneesCreer->setEnabled(enabled);
    actionBaseDeDonneesMettreAJour->setEnabled(enabled);
    actionBaseDeDonneesSauvegarder->setEnabled(enabled);
    actionBaseDeDonneesRestaurer->setEnabled(enabled);
    progressBar->setVisible(!enabled);
}

bool MainWindow::confirmQuit() {
    if (m_process && (m_process->state() == QProcess::Starting || m_process->state() == QProcess::Running)) {
        Dialogs::warning(this, tr("Xelo - Avertissement"),
                         tr("Un processus est en cours d'exécution. Veuillez attendre qu'il se termine."));
        return false;
    }
    return Dialogs::question(this, tr("Xelo - Quitter?"), tr("Voulez-vous quitter l'application?")) !=
           QMessageBox::No;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (confirmQuit())
        event->accept();
    else
        event->ignore();
}

void MainWindow::quit() {
    // exit() rather than quit(): under Qt 6 quit() closes the windows first, whose close event would
    // ask the same question a second time.
    if (confirmQuit())
        QCoreApplication::exit(0);
}

void MainWindow::about() {
    Dialogs::information(this, tr("Xelo - A propos"),
                         tr("Outil de sauvegarde des données pour la suite VELDIN\nVersion %1")
                             .arg(QStringLiteral("2018.0.15.0")));
}

// The scratch folder of a new backup or restore, in place of any a failed chain left behind. Without
// one the chain's files would land at the root of the file system, so the user is told and it stops.
bool MainWindow::replaceTempDir() {
    m_tempDir = temporaryFolderOrBox(this, tr("Xelo - Erreur"));
    return m_tempDir != nullptr;
}

// Every ending of a backup or a restore: the scratch folder goes and the window leaves the busy state.
// Ending twice changes nothing.
void MainWindow::endChain() {
    m_tempDir.reset();
    m_pendingDumps.clear();
    setActionsEnabled(true);
}

// A failed step in the client's own words: how its program ended, then what it wrote on its standard
// error, read once it has ended.
QString MainWindow::failedStepText(const QString& failure, int exitCode, QProcess::ExitStatus exitStatus) {
    const QString program = QFileInfo(m_process->program()).fileName();
    const QString ending = exitStatus == QProcess::CrashExit
                               ? tr("%1 s'est arrêté brutalement.").arg(program)
                               : tr("%1 s'est terminé avec le code %2.").arg(program).arg(exitCode);
    return failure + QLatin1Char(' ') + ending + QStringLiteral("\n\n") + clientWords(*m_process);
}

// The folder chooser of the backup and of the client file: the settings' backup folder to start from,
// nothing when cancelled or blank.
std::optional<QString> MainWindow::chooseFolder() {
    FileDialogRequest request;
    request.directory = AppSettings::getDestination();
    request.fileMode = QFileDialog::Directory;
    request.setViewMode = true;
    request.viewMode = QFileDialog::Detail;
    const std::optional<QStringList> chosen = Dialogs::current().chooseFiles(this, request);
    if (!chosen || chosen->value(0).trimmed().isEmpty())
        return std::nullopt;
    return chosen->first();
}
