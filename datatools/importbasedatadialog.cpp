#include "importbasedatadialog.h"

#include "appsettings.h"
#include "basedatagroups.h"
#include "clientoutput.h"
#include "clientrunner.h"
#include "commandlines.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "importscript.h"
#include "importwarnings.h"
#include "insertfilter.h"
#include "logger.h"
#include "operationboxes.h"
#include "stepprocess.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

QString importTitle() {
    return ImportBaseDataDialog::tr("Xelo - Importer les données de base");
}

// Raised, never lowered: a server whose limit was set higher for large rows keeps it.
void raisePacketLimit() {
    executeSql(
        0, QStringLiteral("SET GLOBAL max_allowed_packet = GREATEST(@@GLOBAL.max_allowed_packet, 67108864);"),
        AppSettings::getServer(), AppSettings::getPort(), ROOT_USER, AppSettings::getPassword());
}

} // namespace

ImportBaseDataDialog::ImportBaseDataDialog(QWidget* parent)
    : QDialog(parent) {
    setupUi(this);
    setWindowTitle(APPLICATION_NAME + QStringLiteral(" - ") + tr("Importer les données de base"));

    QString password = AppSettings::getPassword();
    int port = AppSettings::getPort();
    QString server = AppSettings::getServer();
    int vendor = AppSettings::getVendor();
    QString error;
    cbDatabase->addItems(listDatabases(vendor, server, port, ROOT_USER, password, &error));
    if (!error.isEmpty())
        unlistedDatabasesBox(this, importTitle(), server, port, error);

    connect(pbnParcourir, &QPushButton::clicked, this, &ImportBaseDataDialog::onBrowseClicked);
    connect(cbSelectAllTables, &QCheckBox::clicked, this, &ImportBaseDataDialog::onSelectAllClicked);
    connect(pbnImporter, &QPushButton::clicked, this, &ImportBaseDataDialog::onImportClicked);
    connect(pbnFermer, &QPushButton::clicked, this, &QDialog::reject);

    loadTables();
}

ImportBaseDataDialog::~ImportBaseDataDialog() = default;

void ImportBaseDataDialog::loadTables() {
    baseDataGroupList::load(lwTables, cbSelectAllTables);
}

void ImportBaseDataDialog::onSelectAllClicked() {
    baseDataGroupList::applySelectAll(lwTables, cbSelectAllTables);
}

void ImportBaseDataDialog::onBrowseClicked() {
    FileDialogRequest request;
    request.caption = tr("Ouvrir");
    request.filter = tr("PATCH File (*.patch)");
    request.fileMode = QFileDialog::ExistingFile;
    const std::optional<QStringList> chosen = Dialogs::current().chooseFiles(this, request);
    if (!chosen || chosen->isEmpty() || chosen->first().trimmed().isEmpty())
        return;
    const QString name = chosen->first();
    if (!name.endsWith(QStringLiteral(".patch"), Qt::CaseInsensitive)) {
        Dialogs::warning(this, tr("Invalid file."), tr("The file must be a valid patch file."));
        return;
    }
    txtFile->setText(name);
}

void ImportBaseDataDialog::onImportClicked() {
    const QString database = cbDatabase->currentText();
    const QString file = txtFile->text();
    const QStringList tables = baseDataGroupList::selectedTables(lwTables);
    if (!choicesComplete(database, file, tables) || !confirmImport(database))
        return;

    // Goes with the deciphered patch and the filtered script however the import ends.
    const std::unique_ptr<QTemporaryDir> tempDir = temporaryFolderOrBox(this, importTitle());
    if (!tempDir)
        return;
    const QString scriptPath = tempDir->filePath(QStringLiteral("import_filtered.sql"));
    if (!prepareScript(file, tables, tempDir->filePath(QStringLiteral("import.sql")), scriptPath))
        return;

    raisePacketLimit();
    importScript(database, scriptPath);
}

bool ImportBaseDataDialog::choicesComplete(const QString& database, const QString& file,
                                           const QStringList& tables) {
    QString missing;
    if (AppSettings::getVendor() != 0)
        missing = tr("Cette fonctionnalité n'est disponible que pour MySQL.");
    else if (database.trimmed().isEmpty())
        missing = tr("Veuillez sélectionner une base de données destination.");
    else if (file.trimmed().isEmpty() || !QFileInfo::exists(file))
        missing = tr("Veuillez sélectionner un fichier à importer.");
    else if (tables.isEmpty())
        missing = tr("Veuillez sélectionner au moins une donnée à importer.");
    if (missing.isEmpty())
        return true;
    Dialogs::warning(this, importTitle(), missing);
    return false;
}

bool ImportBaseDataDialog::confirmImport(const QString& database) {
    return Dialogs::question(
               this, importTitle(),
               tr("Cette opération va insérer les données sélectionnées dans la base de données %1. "
                  "Elle échouera si des données similaires y existent déjà. Voulez-vous continuer ?")
                   .arg(database),
               QMessageBox::No) == QMessageBox::Yes;
}

bool ImportBaseDataDialog::prepareScript(const QString& file, const QStringList& tables,
                                         const QString& decryptedPath, const QString& scriptPath) {
    if (!decryptOrBox(this, file, decryptedPath, importTitle(),
                      tr("Impossible de déchiffrer le fichier %1 : il est endommagé ou ce n'est pas un "
                         "fichier de données de base valide.")
                          .arg(QDir::toNativeSeparators(file))))
        return false;
    QString writeError;
    switch (writeImportScript(decryptedPath, tables, scriptPath, &writeError)) {
    case ImportScriptResult::Written:
        return true;
    case ImportScriptResult::NotRead:
        Dialogs::critical(this, importTitle(), tr("Impossible de lire le fichier à importer."));
        break;
    case ImportScriptResult::NothingSelected:
        Dialogs::warning(this, importTitle(),
                         tr("Aucune donnée correspondant à la sélection n'a été trouvée dans le fichier."));
        break;
    case ImportScriptResult::NotWritten:
        Dialogs::critical(this, importTitle(),
                          tr("Une erreur est survenue lors de la préparation de l'importation.\nImpossible "
                             "d'écrire le fichier %1 : %2.")
                              .arg(QDir::toNativeSeparators(scriptPath), writeError));
        break;
    }
    return false;
}

void ImportBaseDataDialog::importScript(const QString& database, const QString& scriptPath) {
    QString error;
    ImportWarnings warnings;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool imported = runImport(database, scriptPath, &error, &warnings);
    QApplication::restoreOverrideCursor();
    if (imported) {
        if (warnings.changedValues() > 0)
            changedValuesBox(warnings);
        else
            Dialogs::information(this, importTitle(), tr("Importation effectuée avec succès."));
        return;
    }
    // The whole goes to the debug output, its end to the box.
    debugLine(QStringLiteral("IMPORT ERROR : ") + error);
    Dialogs::critical(this, importTitle(),
                      error.isEmpty() ? tr("Une erreur est survenue lors de l'importation des données.")
                                      : tr("Une erreur est survenue lors de l'importation des données :\n%1")
                                            .arg(ClientOutput::lastWords(error)));
}

void ImportBaseDataDialog::changedValuesBox(const ImportWarnings& warnings) {
    QStringList columns = warnings.columns();
    if (warnings.moreColumns())
        columns << QStringLiteral("…");
    Dialogs::warning(this, importTitle(),
                     tr("Importation effectuée, mais le serveur a raccourci ou modifié %1 valeur(s) que les "
                        "colonnes de destination ne pouvaient pas recevoir telles quelles : %2.")
                         .arg(QString::number(warnings.changedValues()), columns.join(QStringLiteral(", "))));
}

QString ImportBaseDataDialog::filterInsertStatements(const QString& sql, const QStringList& tables) {
    return ::filterInsertStatements(sql, tables);
}

bool ImportBaseDataDialog::runImport(const QString& database, const QString& sqlFile, QString* error,
                                     ImportWarnings* warnings) {
    StepSetup setup;
    setup.inputFile = sqlFile;
    QProcess process;
    // Connected before the runner drops the output: this reads it first.
    connect(&process, &QProcess::readyReadStandardOutput, &process,
            [&] { warnings->read(process.readAllStandardOutput()); });
    const ClientResult result =
        runClient(process,
                  importRunCommandLine(
                      AppSettings::getServer(), AppSettings::getPort(), AppSettings::getPassword(), database,
                      clientCharacterSet(VENDOR_MYSQL, AppSettings::getServer(), AppSettings::getPort(),
                                         ROOT_USER, AppSettings::getPassword())),
                  setup);
    warnings->read(process.readAllStandardOutput());
    warnings->finish();
    *error = result.errorText;
    return result.succeeded();
}
