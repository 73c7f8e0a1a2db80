#pragma once

#include "ui_settingsdialog.h"

#include <QDialog>
#include <QString>

class QEvent;

class SettingsDialog : public QDialog, public Ui::SettingsDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    QString getDbVendor() const;
    QString getServer() const;
    int getPort() const;
    QString getUser() const;
    QString getPassword() const;
    QString getDatabases() const;
    QString getDestination() const;
    QString getPrefixe() const;

    void setDbVendor(const QString& value);
    void setServer(const QString& value);
    void setPort(const int& value);
    void setUser(const QString& value);
    void setPassword(const QString& value);
    void setDatabases(const QString& value);
    void setDestination(const QString& value);
    void setPrefixe(const QString& value);

signals:
    void dbVendorChanged();
    void serverChanged();
    void portChanged();
    void userChanged();
    void passwordChanged();
    void databasesChanged();
    void destinationChanged();
    void prefixeChanged();
    void listViewDatabasesChanged();

public slots:
    void btnParcourrirClicked();
    void btnEnregistrerClicked();
    void loadDatabases();
    void upperCasePrefixe();

protected:
    void changeEvent(QEvent* event) override;

private:
    QString m_dbVendor;
    QString m_server;
    int m_port;
    QString m_user;
    QString m_password;
    QString m_databases;
    QString m_destination;
    QString m_prefixe;
};
