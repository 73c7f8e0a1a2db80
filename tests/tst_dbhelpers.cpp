/*
 * Tests the database helpers (default connection setup, listing, existence checks, creation,
 * statement and script execution, the login probe and the client character set) against live
 * MariaDB and PostgreSQL servers from the test fixture. initTestCase opens two named admin
 * connections through TestServers, and tests use them to create fixtures and check outcomes apart
 * from the helper under test. The helpers themselves are expected to work on the default
 * connection, and several tests check that they leave it closed. cleanup runs after every test
 * function and data row: it drops each database with the test prefix, plus the case look-alikes,
 * and resets the server and port in AppSettings, so tests do not depend on one another's order.
 * Data-driven tests pair a _data slot with a same-named slot that QFETCHes its columns.
 */
#include "appsettings.h"
#include "dbhelpers.h"
#include "silentserver.h"
#include "testservers.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Connection names for the admin connections opened in initTestCase and looked up by name in
// adminExec and adminList; they are kept apart from the default connection, so whatever a helper
// does to its own connection cannot change the checks.
const QString MY_ADMIN = QStringLiteral("xdbh_admin_mariadb");
const QString PG_ADMIN = QStringLiteral("xdbh_admin_postgres");
// Nothing listens on port 1 of the loopback.
const int CLOSED_PORT = 1;
// Far beyond the helpers' connect timeout: a helper still waiting then has no limit of its own.
constexpr std::chrono::seconds SILENT_HOLD{30};

// Names that only differ in case from system databases; they must never be listed.
const QStringList SYSTEM_LOOKALIKES{"test", "Test", "MYSQL"};

} // namespace

// The helpers against the fixture's MariaDB and PostgreSQL servers. Setting up and checking
// go through connections of their own, so a fault of a helper cannot hide behind another.
class TestDbHelpers : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any data function, so the _data slots below can already read m_my and m_pg.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void defaultDatabase_data();
    void defaultDatabase();
    void listingLeavesOutSystemDatabasesInServerOrder();
    void databaseExists_data();
    void databaseExists();
    void createDatabase();
    void executeSqlFillsDefaultsFromSettings();
    void executeSqlReportsFailedStatement();
    void unreachableServer_data();
    void unreachableServer();
    void silentServer_data();
    void silentServer();
    void emptyPasswordStillConnects();
    void mysqlLogin_data();
    void mysqlLogin();
    void clientCharacterSet_data();
    void clientCharacterSet();
    void postgresListsNothingWithoutConnecting();
    void postgresCreateAndExecute();
    void scriptOnTwoDatabases();
    void scriptFailuresAreReported_data();
    void scriptFailuresAreReported();

private:
    // Setup and checking helpers that only ever touch the admin connections named by the caller.
    bool adminExec(const QString& connection, const QString& sql);
    QStringList adminList(const QString& connection, const QString& sql);
    QStringList serverDatabases();
    void dropTestDatabases();

    // Host, port, user and password of each server, filled in initTestCase from TestServers.
    TestServer m_my;
    TestServer m_pg;
    // Holds the script files written by the script tests and silentServer; it is removed with the
    // test object.
    QTemporaryDir m_dir;
};

// Warns with both the statement and the driver's error before returning false, so a failing
// QVERIFY around it still shows what went wrong.
bool TestDbHelpers::adminExec(const QString& connection, const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(connection));
    if (query.exec(sql))
        return true;
    qWarning().noquote() << sql << query.lastError().text();
    return false;
}

// Collects column 0 of every row. A failed exec only warns, and the loop then yields nothing, so
// an empty list can mean either no rows or an error; the warning tells them apart.
QStringList TestDbHelpers::adminList(const QString& connection, const QString& sql) {
    QStringList values;
    QSqlQuery query(QSqlDatabase::database(connection));
    if (!query.exec(sql))
        qWarning().noquote() << sql << query.lastError().text();
    while (query.next())
        values << query.value(0).toString();
    return values;
}

// MariaDB database names exactly as the server returns them, unfiltered and in server order, used
// as the reference the helpers' listings are compared with.
QStringList TestDbHelpers::serverDatabases() {
    return adminList(MY_ADMIN, "SHOW DATABASES");
}

// Backquoting lets names that differ only in case, such as "Test" and "MYSQL", be dropped exactly
// as listed.
void TestDbHelpers::dropTestDatabases() {
    for (const QString& name : serverDatabases()) {
        if (name.startsWith("xdbh_") || SYSTEM_LOOKALIKES.contains(name))
            adminExec(MY_ADMIN, QString("DROP DATABASE `%1`").arg(name));
    }
    // In the C++ literal "\\_" reaches the server as "\_", so the underscore matches itself rather
    // than any single character and only names starting with the test prefix are dropped.
    for (const QString& name :
         adminList(PG_ADMIN, "SELECT datname FROM pg_database WHERE datname LIKE 'xdbh\\_%'"))
        adminExec(PG_ADMIN, QString("DROP DATABASE %1").arg(name));
}

void TestDbHelpers::initTestCase() {
    XELO_REQUIRE_SERVERS();
    QVERIFY(m_dir.isValid());
    m_my = TestServers::mariadb();
    m_pg = TestServers::postgres();

    // Only the PostgreSQL admin connection is given a database name, "postgres"; the MariaDB one
    // gets none.
    const QSqlDatabase my = TestServers::adminConnection("QMYSQL", m_my, MY_ADMIN);
    QVERIFY2(my.isOpen(), qPrintable(my.lastError().text()));
    const QSqlDatabase pg = TestServers::adminConnection("QPSQL", m_pg, PG_ADMIN, "postgres");
    QVERIFY2(pg.isOpen(), qPrintable(pg.lastError().text()));
    // Clears databases left by a run that stopped before its cleanup, which would otherwise make
    // the CREATE DATABASE steps below fail.
    dropTestDatabases();
}

// Passing false means no connection is opened here; if initTestCase stopped before both admin
// connections opened, nothing is dropped.
void TestDbHelpers::cleanupTestCase() {
    if (QSqlDatabase::database(MY_ADMIN, false).isOpen() && QSqlDatabase::database(PG_ADMIN, false).isOpen())
        dropTestDatabases();
}

// Resetting the settings keeps the host and port set by executeSqlFillsDefaultsFromSettings from
// reaching later tests that pass empty values.
void TestDbHelpers::cleanup() {
    dropTestDatabases();
    AppSettings::setServer({});
    AppSettings::setPort(0);
}

// Each row gives the driver, database name and connect options the helper must set, and the
// exclusion list it must leave behind: the caller's entries followed by that vendor's system
// databases. For an unknown vendor the list comes back unchanged.
void TestDbHelpers::defaultDatabase_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("exclude");
    const QStringList given{"keep", "these"};
    QTest::newRow("MySQL")
        << 0 << "QMYSQL"
        << "mysql"
        << "SSL_KEY=;SSL_CERT=;SSL_CA=;SSL_CAPATH=;SSL_CIPHER=;MYSQL_OPT_CONNECT_TIMEOUT=5;"
           "MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60"
        << given + QStringList{"mysql", "test", "information_schema"};
    QTest::newRow("PostgreSQL") << 1 << "QPSQL"
                                << "postgres"
                                << "connect_timeout=5;options='-c statement_timeout=60s'"
                                << given + QStringList{"postgres"};
    QTest::newRow("unknown vendor") << 7 << ""
                                    << ""
                                    << "" << given;
}

// Checks that getDefaultDatabase configures the default connection without opening it.
void TestDbHelpers::defaultDatabase() {
    QFETCH(int, vendor);
    QFETCH(QString, driver);
    QFETCH(QString, database);
    QFETCH(QString, options);
    QFETCH(QStringList, exclude);

    int port = 3316;
    QStringList list{"keep", "these"};
    // The exact debug text, password included, is expected; any change to its wording makes this
    // test fail.
    QTest::ignoreMessage(QtDebugMsg, "Get default database \nServer: db.example\nPort: 3316\nUsername: "
                                     "someone\nPassword: p@ss word\nExclude: keep these");
    // With no driver chosen for vendors other than 0 and 1, Qt warns that the driver is not
    // loaded; the warning is expected only in that row.
    if (vendor != 0 && vendor != 1)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("driver not loaded"));
    QSqlDatabase db = getDefaultDatabase(vendor, "db.example", port, "someone", "p@ss word", list);

    QCOMPARE(list, exclude);
    // The helper uses the default connection name, which is why other tests read back what a
    // helper left through QSqlDatabase::defaultConnection.
    QCOMPARE(db.connectionName(), QString("qt_sql_default_connection"));
    QCOMPARE(QSqlDatabase::database(QSqlDatabase::defaultConnection, false).driverName(), driver);
    QVERIFY(!db.isOpen());
    QCOMPARE(db.driverName(), driver);
    if (driver.isEmpty()) {
        // Without a driver nothing can be set and the connection never opens.
        QVERIFY(!db.isValid());
        QVERIFY(!db.open());
        return;
    }
    QCOMPARE(db.hostName(), QString("db.example"));
    QCOMPARE(db.port(), 3316);
    QCOMPARE(db.databaseName(), database);
    QCOMPARE(db.userName(), QString("someone"));
    QCOMPARE(db.password(), QString("p@ss word"));
    QCOMPARE(db.connectOptions(), options);
}

void TestDbHelpers::listingLeavesOutSystemDatabasesInServerOrder() {
    // Created out of alphabetical order, with look-alikes of the system databases. Other test programs
    // create and drop databases on the same server meanwhile: only this test's own names are compared.
    const QStringList own{"xdbh_veldin", "xdbh_bd_2024_2025", "xdbh_a"};
    // Look-alikes are created alongside the test's own names so the helper's filter can be checked
    // against them.
    for (const QString& name : own + SYSTEM_LOOKALIKES)
        QVERIFY(adminExec(MY_ADMIN, QString("CREATE DATABASE `%1`").arg(name)));
    const QStringList raw = serverDatabases();
    // The server must report each look-alike as a separate name; otherwise the exclusion checks
    // below would prove nothing.
    for (const QString& name : SYSTEM_LOOKALIKES + QStringList{"mysql", "information_schema"})
        QVERIFY2(raw.contains(name), qPrintable(name));
    const auto ownOnly = [&own](const QStringList& names) {
        QStringList kept;
        for (const QString& name : names) {
            if (own.contains(name))
                kept << name;
        }
        return kept;
    };
    // All three own databases must be visible before the helper's listing is compared.
    QCOMPARE(ownOnly(raw).size(), own.size());

    int vendor = 0;
    const QStringList listed = listDatabases(vendor, m_my.host, m_my.port, m_my.user, m_my.password);
    QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
    // Restricting both lists to the test's own names checks that the helper keeps the server's
    // relative order, whatever other programs create meanwhile.
    QCOMPARE(ownOnly(listed), ownOnly(raw));
    // As another test program may, between the two listings.
    QVERIFY(adminExec(MY_ADMIN, "CREATE DATABASE xdbh_voisin"));
    // Pre-filled so the test can tell that the helper clears the error string on success.
    QString error = QStringLiteral("left from before");
    const QStringList again = listDatabases(vendor, m_my.host, m_my.port, m_my.user, m_my.password, &error);
    QCOMPARE(error, QString());
    QCOMPARE(ownOnly(again), ownOnly(raw));
    // Matching is case-insensitive: "Test" and "MYSQL" are left out even though they are ordinary
    // databases here.
    for (const QString& name : listed + again) {
        QVERIFY2(name.compare("mysql", Qt::CaseInsensitive) != 0 &&
                     name.compare("test", Qt::CaseInsensitive) != 0 &&
                     name.compare("information_schema", Qt::CaseInsensitive) != 0,
                 qPrintable(name));
    }
    // performance_schema stays in the listing, so the filter drops only the names compared above.
    QVERIFY(listed.contains("performance_schema"));
}

// Only an exact, case-sensitive match counts: a prefix, a longer name or a "%" in the name must
// not match, and an empty name finds nothing.
void TestDbHelpers::databaseExists_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("exact") << "xdbh_bd_2024_2025" << true;
    QTest::newRow("other case") << "XDBH_BD_2024_2025" << false;
    QTest::newRow("prefix") << "xdbh_bd_2024" << false;
    QTest::newRow("longer") << "xdbh_bd_2024_2025x" << false;
    QTest::newRow("wildcard") << "xdbh_bd_2024_202%" << false;
    QTest::newRow("system database") << "mysql" << true;
    QTest::newRow("empty") << "" << false;
}

void TestDbHelpers::databaseExists() {
    QFETCH(QString, name);
    QFETCH(bool, exists);
    // Created again in every row, because cleanup drops it after each row.
    QVERIFY(adminExec(MY_ADMIN, "CREATE DATABASE xdbh_bd_2024_2025"));
    int vendor = 0;
    // The "::" reaches the free function, which the slot of the same name would otherwise hide.
    QCOMPARE(::databaseExists(name, vendor, m_my.host, m_my.port, m_my.user, m_my.password), exists);
    QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
}

void TestDbHelpers::createDatabase() {
    int vendor = 0;
    QVERIFY(createDatabaseOnServer("xdbh_created", vendor, m_my.host, m_my.port, m_my.user, m_my.password));
    QVERIFY(serverDatabases().contains("xdbh_created"));
    // A second create of an existing name must return false and leave exactly one database.
    QVERIFY(!createDatabaseOnServer("xdbh_created", vendor, m_my.host, m_my.port, m_my.user, m_my.password));
    QCOMPARE(serverDatabases().count("xdbh_created"), 1);
}

void TestDbHelpers::executeSqlFillsDefaultsFromSettings() {
    AppSettings::setServer(m_my.host);
    AppSettings::setPort(m_my.port);
    // Empty host, zero port and empty user are filled in by the helper: host and port from
    // AppSettings, and the user as "root", as checked below.
    QVERIFY(executeSql(0, "CREATE DATABASE xdbh_defaults;", "", 0, "", m_my.password));
    QVERIFY(serverDatabases().contains("xdbh_defaults"));

    // The helper leaves its settings on the default connection, so they can be read back after the
    // call.
    const QSqlDatabase used = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    QCOMPARE(used.userName(), QString("root"));
    QCOMPARE(used.hostName(), m_my.host);
    QCOMPARE(used.port(), m_my.port);
}

void TestDbHelpers::executeSqlReportsFailedStatement() {
    // A syntax error in the statement is reported only through this debug message, matched from
    // its start.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Last error QSqlError\\(\"1064\""));
    QVERIFY(!executeSql(0, "CREATE DATABSE xdbh_typo;", m_my.host, m_my.port, m_my.user, m_my.password));
}

// Two ways of failing before anything is listed: nothing listening, or a login the server refuses.
void TestDbHelpers::unreachableServer_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::newRow("closed port") << CLOSED_PORT << m_my.password;
    QTest::newRow("wrong password") << m_my.port << "not the password";
}

void TestDbHelpers::unreachableServer() {
    QFETCH(int, port);
    QFETCH(QString, password);
    int vendor = 0;
    const QString& host = m_my.host;
    const QString& user = m_my.user;

    // The error pointer is optional; without it the helper still returns an empty list.
    QVERIFY(listDatabases(vendor, host, port, user, password).isEmpty());
    // The driver's words: the server and why it did not let the listing in.
    QString error;
    QVERIFY(listDatabases(vendor, host, port, user, password, &error).isEmpty());
    // The driver's text distinguishes the two causes: a closed port gives "Can't connect", a wrong
    // password gives "denied".
    QVERIFY2(error.contains(port == CLOSED_PORT ? QStringLiteral("Can't connect") : QStringLiteral("denied")),
             qPrintable(error));
    // Each helper logs its own failure message; ignoreMessage has to be called before the helper
    // that emits it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Last database error : QSqlError"));
    QVERIFY(!::databaseExists("mysql", vendor, host, port, user, password));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Unable to connect to database : mysql, Error: "));
    QVERIFY(!createDatabaseOnServer("xdbh_never", vendor, host, port, user, password));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Cannot open database : QSqlError"));
    QVERIFY(!executeSql(vendor, "CREATE DATABASE xdbh_never;", host, port, user, password));
    // Checked through the admin connection, so a helper that reported failure yet created the
    // database would still be caught.
    QVERIFY(!serverDatabases().contains("xdbh_never"));
}

void TestDbHelpers::silentServer_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("helper");
    // PostgreSQL listings and lookups never connect.
    for (const char* helper : {"listDatabases", "databaseExists", "createDatabaseOnServer", "executeSql",
                               "executeSqlScript", "clientCharacterSet", "mysqlLogin"})
        QTest::addRow("MySQL %s", helper) << 0 << QString(helper);
    // Rows are named after the vendor and helper, e.g. "PostgreSQL executeSql".
    for (const char* helper : {"createDatabaseOnServer", "executeSql"})
        QTest::addRow("PostgreSQL %s", helper) << 1 << QString(helper);
}

// A port that takes the connection and never speaks: each helper gives up by itself, well before
// the listener drops it, with the result of an unreachable server.
void TestDbHelpers::silentServer() {
    QFETCH(int, vendor);
    QFETCH(QString, helper);
    // Holds every accepted connection for SILENT_HOLD without answering.
    SilentServer silent(SILENT_HOLD);
    int port = silent.port();
    const QString host = "127.0.0.1";
    const QString password = "pw";
    // The script file exists so that executeSqlScript gets as far as connecting rather than
    // failing on a missing file.
    const QString script = m_dir.filePath("silent.sql");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("CREATE TABLE t (id INT)");
    file.close();

    QElapsedTimer elapsed;
    elapsed.start();
    bool failed = false;
    // Failure is judged per helper: an empty listing, false from the boolean helpers, the "utf8"
    // fallback that clientCharacterSet_data shows for unreachable servers, or NoAnswer from
    // mysqlLogin.
    if (helper == "listDatabases")
        failed = listDatabases(vendor, host, port, "root", password).isEmpty();
    else if (helper == "databaseExists")
        failed = !::databaseExists("mysql", vendor, host, port, "root", password);
    else if (helper == "createDatabaseOnServer")
        failed = !createDatabaseOnServer("xdbh_silent", vendor, host, port, "root", password);
    else if (helper == "executeSql")
        failed = !executeSql(vendor, "CREATE DATABASE xdbh_silent;", host, port, "root", password);
    else if (helper == "clientCharacterSet")
        failed = ::clientCharacterSet(vendor, host, port, "root", password) == "utf8";
    else if (helper == "mysqlLogin")
        failed = ::mysqlLogin(host, port, "root", password) == MysqlLogin::NoAnswer;
    else
        failed = !executeSqlScript(script, {"xdbh_silent"}, vendor, host, port, "root", password);

    QVERIFY(failed);
    // Exactly one accepted connection means the helper did not try again.
    QCOMPARE(silent.accepted(), 1);
    // Nothing dropped means the helper gave up on its own before the hold ran out; the message
    // reports how long it waited.
    QVERIFY2(silent.dropped() == 0,
             qPrintable(QString("gave up only when dropped, after %1 ms").arg(elapsed.elapsed())));
}

void TestDbHelpers::emptyPasswordStillConnects() {
    int vendor = 0;
    QTest::ignoreMessage(QtDebugMsg, "Empty password");
    // 1045: the server itself refused root without a password.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Last database error : QSqlError\\(\"1045\""));
    // The "Empty password" message is only a note: the attempt still goes ahead, and the server's
    // own refusal is what makes the result false.
    QVERIFY(!::databaseExists("mysql", vendor, m_my.host, m_my.port, m_my.user, ""));
}

// What the installation's wait goes by: a server that refuses root is told from one not there yet.
void TestDbHelpers::mysqlLogin_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    // Each row pairs a login with the answer the installation's wait relies on.
    QTest::addColumn<MysqlLogin>("expected");
    QTest::newRow("right password") << m_my.port << m_my.password << MysqlLogin::Accepted;
    QTest::newRow("wrong password") << m_my.port << "not the password" << MysqlLogin::Refused;
    QTest::newRow("closed port") << CLOSED_PORT << m_my.password << MysqlLogin::NoAnswer;
}

void TestDbHelpers::mysqlLogin() {
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(MysqlLogin, expected);
    // Unlike most helpers here, mysqlLogin takes no vendor argument.
    QCOMPARE(::mysqlLogin(m_my.host, port, m_my.user, password), expected);
}

void TestDbHelpers::clientCharacterSet_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    // "utf8" is the fallback both for failed connections and for PostgreSQL; only a reachable
    // MariaDB yields "utf8mb4".
    QTest::newRow("MariaDB knows utf8mb4") << 0 << m_my.port << m_my.password << "utf8mb4";
    QTest::newRow("closed port") << 0 << CLOSED_PORT << m_my.password << "utf8";
    QTest::newRow("wrong password") << 0 << m_my.port << "not the password"
                                    << "utf8";
    QTest::newRow("PostgreSQL") << 1 << m_pg.port << m_pg.password << "utf8";
}

void TestDbHelpers::clientCharacterSet() {
    QFETCH(int, vendor);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(::clientCharacterSet(vendor, m_my.host, port, m_my.user, password), expected);
    // Whatever the outcome, the default connection must be closed afterwards.
    QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
}

// For PostgreSQL, listing returns nothing and lookup returns false whether the password is right
// or wrong, which shows that neither attempts a connection.
void TestDbHelpers::postgresListsNothingWithoutConnecting() {
    int vendor = 1;
    // A refused attempt would leave its error on the connection.
    const auto untried = [] {
        return QSqlDatabase::database(QSqlDatabase::defaultConnection, false).lastError().type() ==
               QSqlError::NoError;
    };
    for (const QString& password : {m_pg.password, QStringLiteral("not the password")}) {
        QString error = QStringLiteral("left from before");
        QVERIFY(listDatabases(vendor, m_pg.host, m_pg.port, m_pg.user, password, &error).isEmpty());
        // The pre-filled error must come back empty, so an empty listing here is not reported as a
        // failure.
        QCOMPARE(error, QString());
        QVERIFY(untried());
        QVERIFY(!::databaseExists("postgres", vendor, m_pg.host, m_pg.port, m_pg.user, password));
        QVERIFY(untried());
    }
}

void TestDbHelpers::postgresCreateAndExecute() {
    int vendor = 1;
    const QString pgDatabases = "SELECT datname FROM pg_database";
    // Creating succeeds once; the duplicate attempt below must fail.
    QVERIFY(createDatabaseOnServer("xdbh_pg", vendor, m_pg.host, m_pg.port, m_pg.user, m_pg.password));
    QVERIFY(adminList(PG_ADMIN, pgDatabases).contains("xdbh_pg"));
    QVERIFY(!createDatabaseOnServer("xdbh_pg", vendor, m_pg.host, m_pg.port, m_pg.user, m_pg.password));

    // executeSql can drop the database it was told about, confirmed through the admin connection.
    QVERIFY(executeSql(vendor, "DROP DATABASE xdbh_pg;", m_pg.host, m_pg.port, m_pg.user, m_pg.password));
    QVERIFY(!adminList(PG_ADMIN, pgDatabases).contains("xdbh_pg"));
    // The server took the statement limit given at connection time.
    QSqlQuery limit("SHOW statement_timeout");
    QVERIFY(limit.next());
    QCOMPARE(limit.value(0).toString(), QString("1min"));
    // The database is gone, so the same DROP now fails.
    QVERIFY(!executeSql(vendor, "DROP DATABASE xdbh_pg;", m_pg.host, m_pg.port, m_pg.user, m_pg.password));
}

// Covers the script format: statements separated by "$$", with surrounding whitespace and the
// empty piece in "$$$$" accepted, and every "[DATABASE]" replaced by each target's name.
void TestDbHelpers::scriptOnTwoDatabases() {
    for (const QString& name : QStringList{"xdbh_s1", "xdbh_s2"})
        QVERIFY(adminExec(MY_ADMIN, QString("CREATE DATABASE %1").arg(name)));
    const QString path = m_dir.filePath("two.sql");
    QFile script(path);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Unqualified names run in the connection's own database; "[DATABASE]" may appear anywhere.
    script.write("CREATE TABLE [DATABASE].t (id INT PRIMARY KEY, origin VARCHAR(64))\n$$\n"
                 "INSERT INTO t VALUES (1, '[DATABASE]')$$  \n $$$$"
                 "INSERT INTO [DATABASE].t VALUES (2, 'from [DATABASE] to [DATABASE]')\n");
    script.close();

    int vendor = 0;
    QVERIFY(executeSqlScript(path, {"xdbh_s1", "xdbh_s2"}, vendor, m_my.host, m_my.port, m_my.user,
                             m_my.password));
    for (const QString& name : QStringList{"xdbh_s1", "xdbh_s2"}) {
        QCOMPARE(adminList(MY_ADMIN, QString("SELECT origin FROM %1.t ORDER BY id").arg(name)),
                 QStringList({name, QString("from %1 to %1").arg(name)}));
    }
    // The helper closes the default connection after the last database.
    QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());

    // An empty database list still counts as success.
    QVERIFY(executeSqlScript(path, {}, vendor, m_my.host, m_my.port, m_my.user, m_my.password));
}

// "filled" names the databases that must end with table t holding one row; an unreadable script
// fills none.
void TestDbHelpers::scriptFailuresAreReported_data() {
    QTest::addColumn<QStringList>("databases");
    QTest::addColumn<bool>("scriptExists");
    QTest::addColumn<QStringList>("filled");
    // Each case ends with a database that takes the script, which must not hide the failure before it.
    QTest::newRow("missing database")
        << QStringList{"xdbh_f1", "xdbh_missing", "xdbh_f2"} << true << QStringList{"xdbh_f1", "xdbh_f2"};
    QTest::newRow("failing statement")
        << QStringList{"xdbh_f1", "xdbh_taken", "xdbh_f2"} << true << QStringList{"xdbh_f1", "xdbh_f2"};
    QTest::newRow("unreadable script") << QStringList{"xdbh_f1", "xdbh_f2"} << false << QStringList{};
}

void TestDbHelpers::scriptFailuresAreReported() {
    QFETCH(QStringList, databases);
    QFETCH(bool, scriptExists);
    QFETCH(QStringList, filled);
    for (const QString& name : QStringList{"xdbh_f1", "xdbh_f2", "xdbh_taken"})
        QVERIFY(adminExec(MY_ADMIN, QString("CREATE DATABASE %1").arg(name)));
    // The table already exists here: the first statement fails and the insert must not run.
    QVERIFY(adminExec(MY_ADMIN, "CREATE TABLE xdbh_taken.t (id INT)"));

    const QString path = m_dir.filePath("fail.sql");
    // Removed first so the unreadable-script row cannot find a file left by an earlier row.
    QFile::remove(path);
    if (scriptExists) {
        QFile script(path);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The file is closed, and its content flushed, when script goes out of scope at the end of
        // this block, before the helper reads it.
        script.write("CREATE TABLE t (id INT)$$INSERT INTO t VALUES (1)");
    }

    int vendor = 0;
    // The overall result is false even though later databases take the script.
    QVERIFY(!executeSqlScript(path, databases, vendor, m_my.host, m_my.port, m_my.user, m_my.password));
    for (const QString& name : QStringList{"xdbh_f1", "xdbh_f2"}) {
        const QStringList tables = adminList(MY_ADMIN, QString("SHOW TABLES FROM %1").arg(name));
        QCOMPARE(tables.contains("t"), filled.contains(name));
        if (filled.contains(name))
            QCOMPARE(adminList(MY_ADMIN, QString("SELECT id FROM %1.t").arg(name)), QStringList{"1"});
    }
    // No rows in the existing table shows that after the failed CREATE in that database the insert
    // was not run there.
    QCOMPARE(adminList(MY_ADMIN, "SELECT COUNT(*) FROM xdbh_taken.t"), QStringList{"0"});
}

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestDbHelpers)
#include "tst_dbhelpers.moc"
