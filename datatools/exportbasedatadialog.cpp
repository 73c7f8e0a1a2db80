#include "exportbasedatadialog.h"

#include "appsettings.h"
#include "basedatagroups.h"
#include "clientoutput.h"
#include "clientrunner.h"
#include "commandlines.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "encryptedfile.h"
#include "logger.h"
#include "operationboxes.h"
#include "portcheck.h"
#include "stepprocess.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

const QString FILTERED_TABLE = QStringLiteral("parametres");
const QString FILTERED_TABLE_WHERE =
    QStringLiteral("`nom` NOT LIKE '%CHIEF%' AND `nom` <> 'VELDIN_SCHOOL_NAME_EN'");

} // namespace

ExportBaseDataDialog::ExportBaseDataDialog(QWidget* parent)
    : QDialog(parent) {
    setupUi(this);
    setWindowTitle(APPLICATION_NAME + QStringLiteral(" - ") + tr("Exporter les données de base"));

    QString password = AppSettings::getPassword();
    int port = AppSettings::getPort();
    QString server = AppSettings::getServer();
    int vendor = AppSettings::getVendor();
    QString error;
    cbDatabase->addItems(listDatabases(vendor, server, port, ROOT_USER, password, &error));
    if (!error.isEmpty())
        unlistedDatabasesBox(this, tr("Xelo - Exporter les données de base"), server, port, error);

    connect(cbSelectAllTables, &QCheckBox::clicked, this, &ExportBaseDataDialog::onSelectAllClicked);
    connect(pbnExporter, &QPushButton::clicked, this, &ExportBaseDataDialog::onExportClicked);
    connect(pbnFermer, &QPushButton::clicked, this, &QDialog::reject);

    loadTables();
}

ExportBaseDataDialog::~ExportBaseDataDialog() = default;

void ExportBaseDataDialog::loadTables() {
    baseDataGroupList::load(lwTables, cbSelectAllTables);
}

void ExportBaseDataDialog::onSelectAllClicked() {
    baseDataGroupList::applySelectAll(lwTables, cbSelectAllTables);
}

bool ExportBaseDataDialog::dumpTables(const QString& database, const QStringList& tables,
                                      const QString& where, const QString& outputFile, bool append,
                                      QString* error) {
    if (tables.isEmpty())
        return true;

    const CommandLine command = dataDumpCommandLine(
        AppSettings::getServer(), AppSettings::getPort(), AppSettings::getPassword(), database, tables, where,
        clientCharacterSet(VENDOR_MYSQL, AppSettings::getServer(), AppSettings::getPort(), ROOT_USER,
                           AppSettings::getPassword()));
    debugLine(QStringLiteral("EXPORT COMMAND : ") + command.text());
    // mysqldump takes no connect timeout: against a hung server the window would wait for ever.
    if (serverStaysSilent(AppSettings::getServer(), AppSettings::getPort(),
                          std::chrono::seconds(CLIENT_CONNECT_TIMEOUT))) {
        *error = silentServerText(AppSettings::getServer(), AppSettings::getPort());
        return false;
    }

    StepSetup setup;
    setup.outputFile = outputFile;
    setup.outputMode = append ? QIODevice::Append : QIODevice::Truncate;
    const ClientResult result = runClient(command, setup);
    *error = result.errorText;
    return result.succeeded();
}

void ExportBaseDataDialog::onExportClicked() {
    const QString title = tr("Xelo - Exporter les données de base");
    if (AppSettings::getVendor() != 0) {
        Dialogs::warning(this, title, tr("Cette fonctionnalité n'est disponible que pour MySQL."));
        return;
    }
    const QStringList tables = baseDataGroupList::selectedTables(lwTables);
    if (tables.isEmpty()) {
        Dialogs::warning(this, title, tr("Veuillez sélectionner au moins une donnée à exporter."));
        return;
    }
    const QString database = cbDatabase->currentText();
    if (database.trimmed().isEmpty()) {
        Dialogs::warning(this, title, tr("Veuillez sélectionner une base de données source."));
        return;
    }

    FileDialogRequest request;
    request.caption = tr("Exporter");
    request.filter = tr("PATCH File (*.patch)");
    request.acceptMode = QFileDialog::AcceptSave;
    const std::optional<QStringList> chosen = Dialogs::current().chooseFiles(this, request);
    if (!chosen || chosen->isEmpty() || chosen->first().trimmed().isEmpty())
        return;
    QString target = chosen->first();
    if (!target.endsWith(QStringLiteral(".patch"), Qt::CaseInsensitive))
        target += QStringLiteral(".patch");

    QStringList ordinary;
    QStringList filtered;
    for (const QString& table : tables)
        (table.compare(FILTERED_TABLE, Qt::CaseInsensitive) == 0 ? filtered : ordinary) << table;

    const std::unique_ptr<QTemporaryDir> tempDir = temporaryFolderOrBox(this, title);
    if (!tempDir)
        return;
    const QString dumpPath = tempDir->filePath(QStringLiteral("export.sql"));

    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool dumped = dumpTables(database, ordinary, QString(), dumpPath, false, &error);
    if (dumped)
        dumped = dumpTables(database, filtered, FILTERED_TABLE_WHERE, dumpPath, !ordinary.isEmpty(), &error);
    QApplication::restoreOverrideCursor();
    if (!dumped) {
        exportFailed(error);
        return;
    }

    if (!writeExport(dumpPath, target, &error)) {
        exportFailed(error);
        return;
    }
    Dialogs::information(this, title, tr("Exportation effectuée avec succès."));
}

void ExportBaseDataDialog::exportFailed(const QString& error) {
    // The whole goes to the debug output, its end to the box.
    debugLine(QStringLiteral("EXPORT ERROR : ") + error);
    Dialogs::critical(this, tr("Xelo - Exporter les données de base"),
                      error.isEmpty() ? tr("Une erreur est survenue lors de l'exportation des données.")
                                      : tr("Une erreur est survenue lors de l'exportation des données :\n%1")
                                            .arg(ClientOutput::lastWords(error)));
}

// Never a partial patch, and a file it would have replaced stays whole when it fails.
bool ExportBaseDataDialog::writeExport(const QString& dumpPath, const QString& target, QString* error) {
    const QString failure = writeEncryptedFile(dumpPath, target);
    if (failure.isEmpty())
        return true;
    *error = tr("Impossible d'écrire le fichier %1 : %2").arg(QDir::toNativeSeparators(target), failure);
    return false;
}
