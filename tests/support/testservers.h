#pragma once

#include <QString>

// The throwaway servers started by the "servers" test fixture (scripts/test-servers.sh).
#include <QSqlDatabase>

struct TestServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
};

namespace TestServers {
// False with a reason when the fixture did not run or failed; a test needing a server fails then.
bool available(QString* why);
TestServer mariadb();
TestServer postgres();
// A connection of the test's own under that name, for setting up and checking what the code did;
// opened, or with its error in lastError().
QSqlDatabase adminConnection(const QString& driver, const TestServer& server, const QString& name,
                             const QString& database = QString());
// Points the program's settings (vendor, server, port, password) at the MariaDB (vendor 0) or the
// PostgreSQL (vendor 1) server.
void useServer(int vendor);
// The named value of the fixture's environment file (for instance XELO_MARIADB_SOCKET).
QString value(const QString& key);
} // namespace TestServers

#define XELO_REQUIRE_SERVERS()                                                                               \
    do {                                                                                                     \
        QString whyNot;                                                                                      \
        QVERIFY2(TestServers::available(&whyNot), qPrintable(whyNot));                                       \
    } while (false)
