#pragma once

#include "ui_listalldbdialog.h"

#include <QDialog>
#include <QProcess>
#include <QString>

class QFile;

// Applies one patch file to the ticked school-year databases of the server, one after another.
class ListAllDBDialog : public QDialog, public Ui::ListAllDBDialog {
    Q_OBJECT

public:
    // Mode 0 patches; any other mode also lists the main database and patches nothing.
    ListAllDBDialog(const int& dialogMode, QWidget* parent = nullptr);
    ~ListAllDBDialog() override;

    int getMode() const;
    void setMode(const int& newMode);
    // Runs the script through the server's client; only the file's name is used.
    void executeScript(QFile* script, bool waitForFinished, const QString& database);
    bool isValidDatabase(const QString& name);
    // Connected by hand: as slots, these names would send uic's connection by name looking for
    // objects the form does not have.
    void on_validateButton_clicked();
    void on_cbSelectAllDB_clicked();

public slots:
    void loadDatabases();
    void updateExecuteOutputFile();
    void executeProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void executeProcessError(QProcess::ProcessError error);
    void executeProcessStarted();

private:
    int mode;
    QProcess* process = nullptr;
    QString currentDatabase;
};
