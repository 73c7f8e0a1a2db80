#pragma once

#include "ui_mainwindow.h"

#include <QMainWindow>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCloseEvent;
class QFile;
class QTemporaryDir;

class MainWindow : public QMainWindow, private Ui::MainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void loadSettings();
    void setActionsEnabled(bool enabled);
    bool confirmQuit();
    void deleteProcess();
    // Runs the script through the server's client; only the file's name is used.
    void executeScript(QFile* script, bool wait, const QString& database);

public slots:
    void editSetting();
    void generateConfigFile();
    void installServer();
    void saveDatabase();
    void performDatabaseDump();
    void restoreDatabase();
    void createDatabase();
    void createPatch();
    void applyPach();
    void applyPachSelectedDB();
    void about();
    void quit();
    void updateDumpOutputFile();
    void dumpProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void dumpProcessError(QProcess::ProcessError error);
    void dumpProcessStarted();
    void encryptProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void encryptProcessError(QProcess::ProcessError error);
    void encryptProcessStarted();
    void decryptProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void decryptProcessError(QProcess::ProcessError error);
    void decryptProcessStarted();
    void updateZipOutputFile();
    void zipProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void zipProcessError(QProcess::ProcessError error);
    void zipProcessStarted();
    void updateUnzipOutputFile();
    void unzipProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void unzipProcessError(QProcess::ProcessError error);
    void unzipProcessStarted();
    void updateRestoreOutputFile();
    void restoreProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void restoreProcessError(QProcess::ProcessError error);
    void restoreProcessStarted();
    void updateExecuteOutputFile();
    void executeProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void executeProcessError(QProcess::ProcessError error);
    void executeProcessStarted();
    void exportBaseData();
    void importBaseData();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TestMainWindow;
    friend class TestBackup;

    bool replaceTempDir();
    std::optional<QString> chooseFolder();
    void startMysqlDump(const QStringList& databases);
    void startPostgresDump(const QString& database, QIODevice::OpenMode dumpMode);
    void endChain();
    QString failedStepText(const QString& failure, int exitCode, QProcess::ExitStatus exitStatus);
    bool extractScript(const QString& resource, const QString& patchPath, const QString& sqlPath);
    QString askSchoolYearDatabase();
    bool createCommonDatabase(const QString& folder);
    bool createYearDatabase(const QString& name, const QString& folder);
    void addToBackedUpDatabases(const QString& name);
    // The server installation's steps; each shows its own box when it fails.
    bool checkInstallPortFree();
    bool copyServerTree(const QString& target);
    bool writeMyIni(const QString& target);
    // The exit code of the registration, nothing when it failed.
    std::optional<int> registerService(const QString& target);
    bool startServer(const QString& outcome);
    // Nothing when root cannot get in with the installed password, else whether the remote root was made.
    std::optional<bool> setServerAccounts();
    bool pointSettingsAtServer();
    QString undoServiceInstall();

    QProcess* m_process;
    QString m_destination;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_timestamp;
    // PostgreSQL databases still to dump, one after another, into the backup's one dump file.
    QStringList m_pendingDumps;
};

QByteArray randomString(int n);
