#pragma once

#include "ui_importbasedatadialog.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class ImportWarnings;

// Imports the rows of the ticked base-data groups from an exported patch file into one database.
class ImportBaseDataDialog : public QDialog, private Ui::ImportBaseDataDialog {
    Q_OBJECT

public:
    explicit ImportBaseDataDialog(QWidget* parent = nullptr);
    ~ImportBaseDataDialog() override;

private slots:
    void onBrowseClicked();
    void onSelectAllClicked();
    void onImportClicked();

private:
    void loadTables();
    // The import's own filter; writeImportScript applies it to the deciphered patch.
    QString filterInsertStatements(const QString& sql, const QStringList& tables);
    // warnings reads what the client prints as it runs.
    bool runImport(const QString& database, const QString& sqlFile, QString* error, ImportWarnings* warnings);

    // A warning names the first thing missing: a MySQL server, a database, an existing file, a table.
    bool choicesComplete(const QString& database, const QString& file, const QStringList& tables);
    bool confirmImport(const QString& database);
    // The filtered script written to scriptPath, or a box that says why not.
    bool prepareScript(const QString& file, const QStringList& tables, const QString& decryptedPath,
                       const QString& scriptPath);
    // Runs the script under the wait cursor, then the box of its outcome.
    void importScript(const QString& database, const QString& scriptPath);
    void changedValuesBox(const ImportWarnings& warnings);
};
