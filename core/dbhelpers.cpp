#include "dbhelpers.h"

#include "appsettings.h"
#include "constants.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

namespace {

const QString DEFAULT_CONNECTION = QStringLiteral("qt_sql_default_connection");
const QString MYSQL_DRIVER = QStringLiteral("QMYSQL");
const QString POSTGRES_DRIVER = QStringLiteral("QPSQL");
const QString SHOW_DATABASES = QStringLiteral("SHOW databases;");
const QString NO_SSL_OPTIONS = QStringLiteral("SSL_KEY=;SSL_CERT=;SSL_CA=;SSL_CAPATH=;SSL_CIPHER=");
// Every call blocks the window: a server that is down, or a port that accepts and never answers,
// must give up within a few seconds instead of freezing it for good. The statements run here are
// short administrative ones, so a minute without an answer means the server is stuck.
const QString MYSQL_TIMEOUTS =
    QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60");
// libpq has no read timeout: its connect timeout covers the whole start-up exchange, and the server
// itself cancels a statement that runs too long.
const QString POSTGRES_TIMEOUTS = QStringLiteral("connect_timeout=5;options='-c statement_timeout=60s'");

} // namespace

QSqlDatabase getDefaultDatabase(int& vendor, const QString& server, int& port, const QString& user,
                                const QString& password, QStringList& exclude) {
    qDebug().noquote() << QStringLiteral("Get default database \nServer: %1\nPort: %2\nUsername: %3\n"
                                         "Password: %4\nExclude: %5")
                              .arg(server, QString::number(port), user, password, exclude.join(' '));

    QString driver;
    QString maintenanceDatabase;
    if (vendor == VENDOR_MYSQL) {
        driver = MYSQL_DRIVER;
        maintenanceDatabase = QStringLiteral("mysql");
        exclude << QStringLiteral("mysql") << QStringLiteral("test") << QStringLiteral("information_schema");
    } else if (vendor == VENDOR_POSTGRESQL) {
        driver = POSTGRES_DRIVER;
        maintenanceDatabase = QStringLiteral("postgres");
        exclude << QStringLiteral("postgres");
    }

    // Removing first replaces the previous call's connection without Qt's duplicate-name warning.
    if (QSqlDatabase::contains(DEFAULT_CONNECTION))
        QSqlDatabase::removeDatabase(DEFAULT_CONNECTION);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, DEFAULT_CONNECTION);
    db.setHostName(server);
    db.setPort(port);
    db.setDatabaseName(maintenanceDatabase);
    db.setUserName(user);
    if (password.isEmpty())
        qDebug() << "Empty password";
    db.setPassword(password);
    if (driver == MYSQL_DRIVER)
        db.setConnectOptions(NO_SSL_OPTIONS + QLatin1Char(';') + MYSQL_TIMEOUTS);
    else if (driver == POSTGRES_DRIVER)
        db.setConnectOptions(POSTGRES_TIMEOUTS);
    return db;
}

QStringList listDatabases(int& vendor, const QString& server, int& port, const QString& user,
                          const QString& password) {
    QString error;
    return listDatabases(vendor, server, port, user, password, &error);
}

QStringList listDatabases(int& vendor, const QString& server, int& port, const QString& user,
                          const QString& password, QString* error) {
    error->clear();
    QStringList exclude;
    QSqlDatabase db = getDefaultDatabase(vendor, server, port, user, password, exclude);
    if (vendor != VENDOR_MYSQL)
        return {};
    if (!db.open()) {
        *error = db.lastError().text();
        return {};
    }

    QStringList names;
    {
        QSqlQuery query(SHOW_DATABASES);
        if (!query.isActive())
            *error = query.lastError().text();
        while (query.next()) {
            const QString name = query.value(0).toString();
            if (!exclude.contains(name, Qt::CaseInsensitive))
                names << name;
        }
    }
    db.close();
    return names;
}

bool databaseExists(const QString& name, int& vendor, const QString& server, int& port, const QString& user,
                    const QString& password) {
    QStringList exclude;
    QSqlDatabase db = getDefaultDatabase(vendor, server, port, user, password, exclude);
    if (vendor != VENDOR_MYSQL)
        return false;
    if (!db.open()) {
        qDebug().nospace() << "Last database error : " << db.lastError();
        return false;
    }

    bool found = false;
    {
        QSqlQuery query(db);
        if (!query.exec(SHOW_DATABASES))
            qDebug().nospace() << "Show databases query failed : " << query.lastError();
        while (!found && query.next())
            found = query.value(0).toString() == name;
    }
    db.close();
    return found;
}

bool createDatabaseOnServer(const QString& name, int& vendor, const QString& server, int& port,
                            const QString& user, const QString& password) {
    QStringList exclude;
    qDebug().noquote() << QStringLiteral("Server: %1, port: %2, username: %3, password: %4, excluded: %5")
                              .arg(server, QString::number(port), user, password, exclude.join(' '));
    QSqlDatabase db = getDefaultDatabase(vendor, server, port, user, password, exclude);
    if (!db.open()) {
        qDebug().nospace().noquote() << "Unable to connect to database : " << db.databaseName()
                                     << ", Error: " << db.lastError().text();
        return false;
    }
    qDebug() << "Executing create database";
    QSqlQuery query(db);
    return query.exec(QStringLiteral("CREATE DATABASE ") + name + QLatin1Char(';'));
}

bool executeSql(int vendor, const QString& sql, const QString& server, int port, const QString& user,
                const QString& password) {
    const QString actualUser = user.isEmpty() ? ROOT_USER : user;
    int actualPort = port == 0 ? AppSettings::getPort() : port;
    const QString actualServer = server.isEmpty() ? AppSettings::getServer() : server;

    QStringList exclude;
    QSqlDatabase db = getDefaultDatabase(vendor, actualServer, actualPort, actualUser, password, exclude);
    if (!db.open()) {
        qDebug().nospace() << "Cannot open database : " << db.lastError();
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        qDebug().nospace() << "Last error " << query.lastError();
        return false;
    }
    return true;
}

QString clientCharacterSet(int vendor, const QString& server, int port, const QString& user,
                           const QString& password) {
    const QString older = QStringLiteral("utf8");
    if (vendor != VENDOR_MYSQL)
        return older;
    QStringList exclude;
    QSqlDatabase db = getDefaultDatabase(vendor, server, port, user, password, exclude);
    if (!db.open()) {
        qDebug().nospace() << "Cannot open database : " << db.lastError();
        return older;
    }
    bool known = false;
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SHOW CHARACTER SET LIKE 'utf8mb4'")))
            qDebug().nospace() << "Last error " << query.lastError();
        known = query.next();
    }
    db.close();
    return known ? QStringLiteral("utf8mb4") : older;
}

MysqlLogin mysqlLogin(const QString& server, int port, const QString& user, const QString& password) {
    const QString name = QStringLiteral("xelo_login_check");
    MysqlLogin login = MysqlLogin::NoAnswer;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(MYSQL_DRIVER, name);
        db.setHostName(server);
        db.setPort(port);
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(NO_SSL_OPTIONS + QLatin1Char(';') + MYSQL_TIMEOUTS);
        if (db.open())
            login = MysqlLogin::Accepted;
        else if (db.lastError().nativeErrorCode() == QLatin1String("1045"))
            login = MysqlLogin::Refused;
    }
    QSqlDatabase::removeDatabase(name);
    return login;
}

bool grantAllPrivileges(const QString& database, const QString& user) {
    return executeSql(0,
                      QStringLiteral("GRANT ALL ON ") + database + QStringLiteral(".* TO '") + user +
                          QStringLiteral("'@'%';"),
                      QStringLiteral("127.0.0.1"), 3306, ROOT_USER, QString());
}

bool executeSqlScript(const QString& path, const QStringList& databases, int& vendor, const QString& server,
                      int& port, const QString& user, const QString& password) {
    QStringList exclude;
    QSqlDatabase db = getDefaultDatabase(vendor, server, port, user, password, exclude);
    // Any database that cannot be reached or fails a statement makes the whole run fail,
    // while the other databases still get the script.
    bool result = true;
    for (const QString& database : databases) {
        db.setDatabaseName(database);
        if (!db.open()) {
            qDebug().nospace().noquote()
                << "2. Cannot connect to the database " << database << ", Error: " << db.lastError().text();
            result = false;
            continue;
        }
        QFile script(path);
        if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qDebug() << "Unable to open the script file.";
            result = false;
            db.close();
            continue;
        }
        const QStringList parts = QTextStream(&script).readAll().split(QStringLiteral("$$"));
        {
            QSqlQuery query(db);
            for (QString part : parts) {
                part.replace(QStringLiteral("[DATABASE]"), database);
                const QString statement = part.trimmed();
                if (statement.isEmpty())
                    continue;
                const QString sql = statement + QLatin1Char(';');
                if (!query.exec(sql)) {
                    qDebug().nospace().noquote()
                        << "Error when executing >> " << sql << " STATUS : " << query.lastError().text();
                    result = false;
                    break;
                }
                qDebug().noquote() << "Command" << QStringLiteral("\"%1\"").arg(sql)
                                   << "successfully executed.";
            }
            query.clear();
        }
        db.close();
    }
    return result;
}
