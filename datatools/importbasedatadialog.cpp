#include "importbasedatadialog.h"

#include "appsettings.h"
#include "basedatagroups.h"
#include "commandlines.h"
#include "constants.h"
#include "dbhelpers.h"
#include "dialogs.h"
#include "insertfilter.h"
#include "logger.h"
#include "passphrasecipher.h"
#include "platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <exception>

ImportBaseDataDialog::ImportBaseDataDialog(QWidget* parent)
    : QDialog(parent) {
    setupUi(this);
    setWindowTitle(APPLICATION_NAME + QStringLiteral(" - ") + tr("Importer les données de base"));

    QString password = AppSettings::getPassword();
    int port = AppSettings::getPort();
    QString server = AppSettings::getServer();
    int vendor = AppSettings::getVendor();
    cbDatabase->addItems(listDatabases(vendor, server, port, ROOT_USER, password));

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
    const QString title = tr("Xelo - Importer les données de base");
    if (AppSettings::getVendor() != 0) {
        Dialogs::warning(this, title, tr("Cette fonctionnalité n'est disponible que pour MySQL."));
        return;
    }
    const QString database = cbDatabase->currentText();
    if (database.trimmed().isEmpty()) {
        Dialogs::warning(this, title, tr("Veuillez sélectionner une base de données destination."));
        return;
    }
    const QString file = txtFile->text();
    if (file.trimmed().isEmpty() || !QFileInfo::exists(file)) {
        Dialogs::warning(this, title, tr("Veuillez sélectionner un fichier à importer."));
        return;
    }
    const QStringList tables = baseDataGroupList::selectedTables(lwTables);
    if (tables.isEmpty()) {
        Dialogs::warning(this, title, tr("Veuillez sélectionner au moins une donnée à importer."));
        return;
    }
    if (Dialogs::question(
            this, title,
            tr("Cette opération va insérer les données sélectionnées dans la base de données %1. "
               "Elle échouera si des données similaires y existent déjà. Voulez-vous continuer ?")
                .arg(database),
            QMessageBox::No) != QMessageBox::Yes)
        return;

    QTemporaryDir tempDir;
    if (!tempDir.isValid()) {
        Dialogs::critical(this, title,
                          tr("Impossible de créer un dossier temporaire : %1").arg(tempDir.errorString()));
        return;
    }
    const QString decrypted = tempDir.path() + QStringLiteral("/import.sql");
    const QString filteredPath = tempDir.path() + QStringLiteral("/import_filtered.sql");

    try {
        decryptFile(file, decrypted, CRYPTO_PASSPHRASE);
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("DECRYPTION FAILED: ") + QString::fromLocal8Bit(e.what()));
        Dialogs::critical(this, title,
                          tr("Impossible de déchiffrer le fichier %1 : il est endommagé ou ce n'est pas un "
                             "fichier de données de base valide.")
                              .arg(QDir::toNativeSeparators(file)));
        return;
    }

    QString filtered;
    {
        QFile input(decrypted);
        if (!input.open(QIODevice::ReadOnly)) {
            Dialogs::critical(this, title, tr("Impossible de lire le fichier à importer."));
            return;
        }
        QTextStream in(&input);
        in.setEncoding(QStringConverter::Utf8);
        filtered = filterInsertStatements(in.readAll(), tables);
    }
    if (filtered.trimmed().isEmpty()) {
        Dialogs::warning(this, title,
                         tr("Aucune donnée correspondant à la sélection n'a été trouvée dans le fichier."));
        return;
    }

    QFile output(filteredPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Dialogs::critical(this, title,
                          tr("Une erreur est survenue lors de la préparation de l'importation."));
        return;
    }
    {
        QTextStream out(&output);
        out.setEncoding(QStringConverter::Utf8);
        out.setGenerateByteOrderMark(false);
        out << filtered;
        out.flush();
        if (out.status() != QTextStream::Ok) {
            Dialogs::critical(this, title,
                              tr("Une erreur est survenue lors de la préparation de l'importation."));
            return;
        }
    }
    output.close();
    filtered.clear();

    executeSql(0, QStringLiteral("SET GLOBAL max_allowed_packet=67108864;"), AppSettings::getServer(),
               AppSettings::getPort(), ROOT_USER, AppSettings::getPassword());

    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool imported = runImport(database, filteredPath, &error);
    QApplication::restoreOverrideCursor();
    if (imported) {
        Dialogs::information(this, title, tr("Importation effectuée avec succès."));
        return;
    }
    debugLine(QStringLiteral("IMPORT ERROR : ") + error);
    Dialogs::critical(this, title,
                      error.isEmpty()
                          ? tr("Une erreur est survenue lors de l'importation des données.")
                          : tr("Une erreur est survenue lors de l'importation des données :\n%1").arg(error));
}

QString ImportBaseDataDialog::filterInsertStatements(const QString& sql, const QStringList& tables) {
    return ::filterInsertStatements(sql, tables);
}

bool ImportBaseDataDialog::runImport(const QString& database, const QString& sqlFile, QString* error) {
    const CommandLine command = importRunCommandLine(
        AppSettings::getServer(), AppSettings::getPort(), AppSettings::getPassword(), database,
        clientCharacterSet(VENDOR_MYSQL, AppSettings::getServer(), AppSettings::getPort(), ROOT_USER,
                           AppSettings::getPassword()));
    QProcess process;
    process.setStandardInputFile(sqlFile);
    platform::startCommand(process, command);
    if (!process.waitForStarted(-1)) {
        *error = process.errorString();
        return false;
    }
    process.waitForFinished(-1);
    *error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
