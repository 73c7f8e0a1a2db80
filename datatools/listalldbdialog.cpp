#include "listalldbdialog.h"

#include "appsettings.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "logger.h"
#include "operationboxes.h"
#include "schoolyear.h"
#include "scriptrunner.h"
#include "stepprocess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

const StepSlots<ListAllDBDialog> EXECUTE_STEP = {
    &ListAllDBDialog::executeProcessError, &ListAllDBDialog::updateExecuteOutputFile,
    &ListAllDBDialog::executeProcessFinished, &ListAllDBDialog::executeProcessStarted};

} // namespace

ListAllDBDialog::ListAllDBDialog(const int& dialogMode, QWidget* parent)
    : QDialog(parent) {
    setupUi(this);
    mode = dialogMode;
    setWindowTitle(APPLICATION_NAME + QLatin1Char(' ') + tr("Mettre à joure les bases de données"));
    loadDatabases();
    connect(pbnValider, &QPushButton::clicked, this, &ListAllDBDialog::on_validateButton_clicked);
    connect(pbnFermer, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbSelectAllDatabases, &QCheckBox::clicked, this, &ListAllDBDialog::on_cbSelectAllDB_clicked);
}

ListAllDBDialog::~ListAllDBDialog() = default;

int ListAllDBDialog::getMode() const {
    return mode;
}

void ListAllDBDialog::setMode(const int& newMode) {
    mode = newMode;
}

void ListAllDBDialog::loadDatabases() {
    logMessage(LogLevel::DEBUG, "Loading databases in the list view.");
    const QString password = AppSettings::instance().getPassword();
    int port = AppSettings::instance().getPort();
    const QString server = AppSettings::instance().getServer();
    int vendor = AppSettings::instance().getVendor();

    QString error;
    const QStringList databases = listDatabases(vendor, server, port, ROOT_USER, password, &error);
    if (!error.isEmpty())
        unlistedDatabasesBox(this, tr("Xelo - Erreur"), server, port, error);
    for (const QString& name : databases) {
        logMessage(LogLevel::DEBUG, ("A database : " + name).toStdString());
        if (isValidDatabase(name)) {
            logMessage(LogLevel::DEBUG, ("ADD : " + name).toStdString());
            auto* item = new QListWidgetItem(name, lwDatabases);
            item->setCheckState(Qt::Checked);
        }
    }
    cbSelectAllDatabases->setCheckState(Qt::Checked);
}

bool ListAllDBDialog::isValidDatabase(const QString& name) {
    if (name.compare(MAIN_DATABASE, Qt::CaseInsensitive) == 0)
        return mode != 0;

    const QStringList parts = name.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() == 3)
        logMessage(LogLevel::DEBUG, parts.join(QLatin1Char('-')).toStdString());
    return isSchoolYearDatabase(name);
}

void ListAllDBDialog::on_cbSelectAllDB_clicked() {
    logMessage(LogLevel::DEBUG, "Checking or Unchecking all databases.");
    for (int row = 0; row < lwDatabases->count(); ++row) {
        QListWidgetItem* item = lwDatabases->item(row);
        if (cbSelectAllDatabases->isChecked()) {
            logMessage(LogLevel::DEBUG, ("Selecting database : " + item->text()).toStdString());
            item->setCheckState(Qt::Checked);
        } else {
            logMessage(LogLevel::DEBUG, ("UnSelecting database : " + item->text()).toStdString());
            item->setCheckState(Qt::Unchecked);
        }
    }
}

void ListAllDBDialog::on_validateButton_clicked() {
    if (mode != 0)
        return;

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
    const QString templatePath = tempDir->path() + QStringLiteral("/temp.sql");
    QFile script(tempDir->path() + QStringLiteral("/file.sql"));
    if (!decryptOrBox(this, patchPath, templatePath, tr("Xelo - Erreur"),
                      undecryptablePatchText(QDir::toNativeSeparators(patchPath))))
        return;

    for (int row = 0; row < lwDatabases->count(); ++row) {
        const QListWidgetItem* item = lwDatabases->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        const QString database = item->text();
        debugLine(QStringLiteral("Vérification de l'existance de la base de données ") + database);

        const QString password = AppSettings::instance().getPassword();
        int port = AppSettings::instance().getPort();
        const QString server = AppSettings::instance().getServer();
        int vendor = AppSettings::instance().getVendor();
        if (!databaseExists(database, vendor, server, port, ROOT_USER, password)) {
            Dialogs::warning(this, tr("Invalid Database."), tr("The database doest not exists."));
            continue;
        }
        FileFailure failure;
        if (!writeScriptForDatabase(templatePath, script.fileName(), database, &failure)) {
            unpreparedScriptBox(this, failure);
            break;
        }
        executeScript(&script, true, database);
    }
}

void ListAllDBDialog::executeScript(QFile* script, bool waitForFinished, const QString& database) {
    const ScriptRunner runner(database);
    if (runner.isEmpty())
        return;

    currentDatabase = database;
    runner.run(renewStepProcess(process, this, EXECUTE_STEP), script->fileName(), waitForFinished);
}

void ListAllDBDialog::executeProcessStarted() {
    debugLine(QStringLiteral("Execute process started"));
}

void ListAllDBDialog::updateExecuteOutputFile() {
    debugLine(QStringLiteral("Update execute output file"));
}

void ListAllDBDialog::executeProcessError(QProcess::ProcessError error) {
    scriptProcessErrorBox(this, *process, error);
}

void ListAllDBDialog::executeProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::NormalExit && exitCode == 0) {
        debugLine(QStringLiteral("Exécution du script effectuée avec succès."));
        Dialogs::information(
            this, tr("Xelo - Exécution d'un script"),
            tr("Exécution du script effectuée avec succès sur la base de donnée %1.").arg(currentDatabase));
    } else {
        debugLine(QStringLiteral("[processExecuteFinished] Une erreur est survenue lors de l'exécution du "
                                 "script' : errorString = ") +
                  process->errorString() + QStringLiteral(" exitCode = ") + QString::number(exitCode));
        // The client's own words, on their own lines: Qt's error string says nothing of a failed statement.
        Dialogs::critical(
            this, tr("Xelo - Erreur"),
            tr("Une erreur est survenue lors de l'exécution du script sur la base de données %1 : %2")
                .arg(currentDatabase, QLatin1Char('\n') + clientWords(*process)));
    }
}
