#include "testservers.h"

#include "appsettings.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

namespace {

QHash<QString, QString> load(QString* error) {
    QHash<QString, QString> values;
    const QString path = qEnvironmentVariable("XELO_TEST_SERVERS");
    if (path.isEmpty()) {
        *error = QStringLiteral("XELO_TEST_SERVERS is not set: run the tests through ctest");
        return values;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error =
            QStringLiteral("No test servers: %1 is missing (the servers_start fixture failed?)").arg(path);
        return values;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    return values;
}

const QHash<QString, QString>& values(QString* error = nullptr) {
    static QString loadError;
    static const QHash<QString, QString> cache = load(&loadError);
    if (error)
        *error = loadError;
    return cache;
}

TestServer server(const QString& prefix) {
    const auto& v = values();
    return {v.value(prefix + "HOST"), v.value(prefix + "PORT").toInt(), v.value(prefix + "USER"),
            v.value(prefix + "PASSWORD")};
}

} // namespace

namespace TestServers {

bool available(QString* why) {
    QString error;
    const auto& v = values(&error);
    if (!error.isEmpty()) {
        *why = error;
        return false;
    }
    if (v.value("XELO_MARIADB_PORT").isEmpty() || v.value("XELO_PG_PORT").isEmpty()) {
        *why = QStringLiteral("The test servers' environment file is incomplete");
        return false;
    }
    return true;
}

TestServer mariadb() {
    return server(QStringLiteral("XELO_MARIADB_"));
}

TestServer postgres() {
    return server(QStringLiteral("XELO_PG_"));
}

QSqlDatabase adminConnection(const QString& driver, const TestServer& server, const QString& name,
                             const QString& database) {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(database);
    db.setUserName(server.user);
    db.setPassword(server.password);
    db.open();
    return db;
}

void useServer(int vendor) {
    const TestServer server = vendor == 0 ? mariadb() : postgres();
    AppSettings::setVendor(vendor);
    AppSettings::setServer(server.host);
    AppSettings::setPort(server.port);
    AppSettings::setPassword(server.password);
}

QString value(const QString& key) {
    return values().value(key);
}

} // namespace TestServers
