#pragma once

#include "ui_mainwindow.h"

#include <QMainWindow>
#include <QProcess>
#include <QString>

class QCloseEvent;
class QTemporaryDir;

class MainWindow : public QMainWindow, private Ui::MainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    void setActionsEnabled(bool enabled);
    bool confirmQuit();
    void deleteProcess();

public slots:
    void about();
    void quit();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TestMainWindow;

    QProcess* m_process;
    QString m_destination;
    QTemporaryDir* m_tempDir = nullptr;
    QString m_timestamp;
};

QByteArray randomString(int n);
