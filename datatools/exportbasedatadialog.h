#pragma once

#include "ui_exportbasedatadialog.h"

#include <QDialog>
#include <QString>
#include <QStringList>

// Exports the rows of the ticked base-data groups of one database into an encrypted patch file.
class ExportBaseDataDialog : public QDialog, private Ui::ExportBaseDataDialog {
    Q_OBJECT

public:
    explicit ExportBaseDataDialog(QWidget* parent = nullptr);
    ~ExportBaseDataDialog() override;

    // True when the dump succeeded or had no table to dump; error gets the client's error output.
    bool dumpTables(const QString& database, const QStringList& tables, const QString& where,
                    const QString& outputFile, bool append, QString* error);

private slots:
    void onSelectAllClicked();
    void onExportClicked();

private:
    void loadTables();
    void exportFailed(const QString& error);
    bool writeExport(const QString& dumpPath, const QString& target, QString* error);
};
