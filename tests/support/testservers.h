#pragma once

#include <QString>

// The throwaway servers started by the "servers" test fixture (scripts/test-servers.sh).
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
// The named value of the fixture's environment file (for instance XELO_MARIADB_SOCKET).
QString value(const QString& key);
} // namespace TestServers

#define XELO_REQUIRE_SERVERS()                                                                               \
    do {                                                                                                     \
        QString whyNot;                                                                                      \
        QVERIFY2(TestServers::available(&whyNot), qPrintable(whyNot));                                       \
    } while (false)
