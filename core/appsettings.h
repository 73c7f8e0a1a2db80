/*
 * All members are static. The private constructor, destructor and deleted copy operations leave
 * instance() as the only way to obtain an object, yet no getter or setter needs one.
 * DatabaseVendor is a plain int, so getVendor and setVendor accept any number, while only 0 and 1
 * are named.
 */
#pragma once

#include <QString>
#include <QStringList>

// The vendor numbers the settings hold.
using DatabaseVendor = int;
// restoreCommandLine and scriptCommandLine switch on these two values and return an empty
// CommandLine for any other.
constexpr DatabaseVendor VENDOR_MYSQL = 0;
constexpr DatabaseVendor VENDOR_POSTGRESQL = 1;

class AppSettings {
public:
    static AppSettings& instance();

    static QString getServer();
    static int getPort();
    static QString getPassword();
    static int getVendor();
    static QStringList getDatabases();
    static QString getDestination();
    static QString getPrefixe();

    static void setServer(const QString& server);
    static void setPort(int port);
    static void setPassword(const QString& password);
    static void setVendor(int vendor);
    static void setDatabases(const QStringList& databases);
    static void setDestination(const QString& destination);
    static void setPrefixe(const QString& prefixe);

private:
    AppSettings() = default;
    ~AppSettings();
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    static QString s_server;
    static int s_port;
    static QString s_password;
    static DatabaseVendor s_vendor;
    static QStringList s_databases;
    static QString s_destination;
    static QString s_prefixe;
};
