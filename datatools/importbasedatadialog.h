#pragma once

#include "ui_importbasedatadialog.h"

#include <QDialog>
#include <QString>
#include <QStringList>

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
    QString filterInsertStatements(const QString& sql, const QStringList& tables);
    bool runImport(const QString& database, const QString& sqlFile, QString* error);
};
