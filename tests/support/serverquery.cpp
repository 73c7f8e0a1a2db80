#include "serverquery.h"

#include "testservers.h"

#include <QProcess>
#include <QProcessEnvironment>

QString serverQuery(int vendor, const QString& sql, const QString& database) {
    QProcess client;
    if (vendor == 0) {
        const TestServer server = TestServers::mariadb();
        QStringList arguments = {QStringLiteral("--no-defaults"),
                                 QStringLiteral("-N"),
                                 QStringLiteral("-B"),
                                 QStringLiteral("-u") + server.user,
                                 QStringLiteral("-p") + server.password,
                                 QStringLiteral("-h"),
                                 server.host,
                                 QStringLiteral("-P"),
                                 QString::number(server.port),
                                 QStringLiteral("-e"),
                                 sql};
        if (!database.isEmpty())
            arguments << database;
        client.start(QStringLiteral("mysql"), arguments);
    } else {
        const TestServer server = TestServers::postgres();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), server.password);
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral("psql"),
                     {QStringLiteral("-At"), QStringLiteral("-U"), server.user, QStringLiteral("-h"),
                      server.host, QStringLiteral("-p"), QString::number(server.port), QStringLiteral("-d"),
                      database.isEmpty() ? QStringLiteral("postgres") : database, QStringLiteral("-c"), sql});
    }
    client.waitForFinished(60000);
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}
