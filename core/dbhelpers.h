#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Short administrative statements over Qt's default SQL connection. Each call rebuilds that
// connection from its parameters; no helper shows a box or throws, failures give false or an
// empty list with a debug line. Connections time out, so an unreachable server fails in seconds.

// The default connection for the vendor (0 MySQL, 1 PostgreSQL), not opened; appends the
// vendor's system databases to exclude.
QSqlDatabase getDefaultDatabase(int& vendor, const QString& server, int& port, const QString& user,
                                const QString& password, QStringList& exclude);

// The server's databases in its order without the system ones; MySQL only.
QStringList listDatabases(int& vendor, const QString& server, int& port, const QString& user,
                          const QString& password);
// The same; error receives the driver's words when the server could not be reached or refused the
// listing, and is emptied otherwise (another vendor lists nothing and has failed in nothing).
QStringList listDatabases(int& vendor, const QString& server, int& port, const QString& user,
                          const QString& password, QString* error);

// Exact, case-sensitive match; MySQL only.
bool databaseExists(const QString& name, int& vendor, const QString& server, int& port, const QString& user,
                    const QString& password);

bool createDatabaseOnServer(const QString& name, int& vendor, const QString& server, int& port,
                            const QString& user, const QString& password);

// An empty user, port 0 or empty server take root and the settings' port and server.
bool executeSql(int vendor, const QString& sql, const QString& server, int port, const QString& user,
                const QString& password);

// The character set for the MySQL clients: "utf8mb4" where the server knows it, so that characters
// outside the basic plane (emoji) survive; "utf8" on an older server (5.1), for any other vendor and
// on any failure.
QString clientCharacterSet(int vendor, const QString& server, int port, const QString& user,
                           const QString& password);

enum class MysqlLogin {
    Accepted,
    // The server answered and refused the user with that password (MySQL error 1045).
    Refused,
    // Nothing answered yet, or the connection failed another way.
    NoAnswer,
};

// How the MySQL server takes the user with the password, no database named. A connection of its own:
// the default one is left as it was.
MysqlLogin mysqlLogin(const QString& server, int port, const QString& user, const QString& password);

bool grantAllPrivileges(const QString& database, const QString& user);

// Runs the script's "$$"-separated statements on each database, "[DATABASE]" replaced by its name.
bool executeSqlScript(const QString& path, const QStringList& databases, int& vendor, const QString& server,
                      int& port, const QString& user, const QString& password);
