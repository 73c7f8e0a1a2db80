/*
 * Settings live in static members, so every getter and setter works without an instance, and all
 * callers share one set of values for the life of the process. instance() returns a function-local
 * static object that holds no data of its own. Nothing here checks or stores the values elsewhere.
 * Until a setter runs, the getters return empty strings and lists, port 0 and vendor 0, which is
 * VENDOR_MYSQL.
 */
#include "appsettings.h"

QString AppSettings::s_server;
int AppSettings::s_port = 0;
QString AppSettings::s_password;
DatabaseVendor AppSettings::s_vendor = 0;
QStringList AppSettings::s_databases;
QString AppSettings::s_destination;
QString AppSettings::s_prefixe;

AppSettings& AppSettings::instance() {
    static AppSettings settings;
    return settings;
}

AppSettings::~AppSettings() = default;

QString AppSettings::getServer() {
    return s_server;
}

int AppSettings::getPort() {
    return s_port;
}

QString AppSettings::getPassword() {
    return s_password;
}

int AppSettings::getVendor() {
    return s_vendor;
}

QStringList AppSettings::getDatabases() {
    return s_databases;
}

QString AppSettings::getDestination() {
    return s_destination;
}

QString AppSettings::getPrefixe() {
    return s_prefixe;
}

void AppSettings::setServer(const QString& server) {
    s_server = server;
}

void AppSettings::setPort(int port) {
    s_port = port;
}

void AppSettings::setPassword(const QString& password) {
    s_password = password;
}

void AppSettings::setVendor(int vendor) {
    s_vendor = vendor;
}

void AppSettings::setDatabases(const QStringList& databases) {
    s_databases = databases;
}

void AppSettings::setDestination(const QString& destination) {
    s_destination = destination;
}

void AppSettings::setPrefixe(const QString& prefixe) {
    s_prefixe = prefixe;
}
