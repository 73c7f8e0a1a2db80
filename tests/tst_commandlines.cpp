/*
 * Tests the argument lists that the command-line builders produce for mysqldump, pg_dump, 7-Zip
 * and the mysql and psql clients. Table rows compare each built CommandLine's program and
 * arguments exactly. Another test passes awkward values through every builder and starts a child
 * that echoes its arguments back, so any splitting or requoting by platform::startCommand would
 * show. Two more tests start the real mysql clients: one against a SilentServer that accepts a
 * connection and never answers, and one against a live MariaDB server with a blank password. Their
 * standard input comes from a scratch file that script writes into m_dir.
 */
#include "appsettings.h"
#include "commandlines.h"
#include "constants.h"
#include "platform.h"
#include "silentserver.h"
#include "testservers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// What the programs receive; the debug lines themselves are checked with the backup and the restore.
class TestCommandLines : public QObject {
    Q_OBJECT

private slots:
    void argumentLists_data();
    void argumentLists();
    void hostileValuesArriveWhole_data();
    void hostileValuesArriveWhole();
    void mysqlClientsGiveUpOnSilentServer_data();
    void mysqlClientsGiveUpOnSilentServer();
    void blankPasswordIsNeverAskedFor_data();
    void blankPasswordIsNeverAskedFor();

private:
    // A script for the clients' standard input.
    QString script(const QByteArray& content);

    // One temporary folder for the life of the test object. script always uses the same file name
    // in it, so each call replaces the previous input.
    QTemporaryDir m_dir;
};

// Writes content to input.sql, truncating any earlier script, and returns the path. A failed open
// or a short write ends the run through qFatal, so a client never reads a partial script.
QString TestCommandLines::script(const QByteArray& content) {
    const QString path = m_dir.filePath(QStringLiteral("input.sql"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Each row pairs a built CommandLine with the exact program and argument list expected.
// argumentLists compares whole lists, so the order of options is part of what is checked.
void TestCommandLines::argumentLists_data() {
    QTest::addColumn<CommandLine>("command");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // The 7-Zip rows expect the archive password as a single argument, "-p" glued to
    // ARCHIVE_PASSWORD.
    const QString password = "-p" + ARCHIVE_PASSWORD;
    // Names after the options and "--"; a blank one shown but not passed.
    QTest::newRow("mysqldump") << mysqlDumpCommandLine("db", 3316, "pw", {"veldin", "", " ", "bd_1"},
                                                       photosIgnoreOptions({"veldin", "bd_1"}))
                               << platform::executableName("mysqldump")
                               << QStringList{"-u",
                                              "root",
                                              "-ppw",
                                              "-h",
                                              "db",
                                              "-P",
                                              "3316",
                                              "--max-allowed-packet=1G",
                                              "--databases",
                                              "--triggers",
                                              "--routines",
                                              "--add-drop-database",
                                              "--add-drop-table",
                                              "--ignore-table=bd_1.photos",
                                              "--",
                                              "veldin",
                                              "bd_1"};
    // An empty password is expected as "--password=", not as a bare "-p". Names such as
    // "--result-file=/tmp/x" and "-h" come after "--", so mysqldump takes them as database names.
    // An empty ignore list adds no --ignore-table option.
    QTest::newRow("mysqldump, names that look like options, blank password")
        << mysqlDumpCommandLine("db", 3316, "", {"--result-file=/tmp/x", "-h"}, QStringList())
        << platform::executableName("mysqldump")
        << QStringList{"-u",
                       "root",
                       "--password=",
                       "-h",
                       "db",
                       "-P",
                       "3316",
                       "--max-allowed-packet=1G",
                       "--databases",
                       "--triggers",
                       "--routines",
                       "--add-drop-database",
                       "--add-drop-table",
                       "--",
                       "--result-file=/tmp/x",
                       "-h"};
    // pg_dump takes no password argument here. A plain database name goes into --dbname as it is.
    QTest::newRow("pg_dump") << postgresDumpCommandLine("db", 5432, "bd_1")
                             << platform::postgresClientPath("pg_dump") << QStringList{"--username=postgres",
                                                                                       "--host=db",
                                                                                       "--port=5432",
                                                                                       "--dbname=bd_1",
                                                                                       "--blobs",
                                                                                       "--create",
                                                                                       "--clean",
                                                                                       "--if-exists",
                                                                                       "--column-inserts"};
    // libpq would take these names for connection settings.
    QTest::newRow("pg_dump, names read as connection settings")
        << postgresDumpCommandLine("db", 5432, "host=elsewhere") << platform::postgresClientPath("pg_dump")
        << QStringList{"--username=postgres",
                       "--host=db",
                       "--port=5432",
                       "--dbname=dbname='host=elsewhere'",
                       "--blobs",
                       "--create",
                       "--clean",
                       "--if-exists",
                       "--column-inserts"};
    // A value shaped like a URI is also wrapped as dbname='...', so it stays a database name
    // rather than a connection string.
    QTest::newRow("pg_dump, a URI") << postgresDumpCommandLine("db", 5432, "postgresql://elsewhere/x")
                                    << platform::postgresClientPath("pg_dump")
                                    << QStringList{"--username=postgres",
                                                   "--host=db",
                                                   "--port=5432",
                                                   "--dbname=dbname='postgresql://elsewhere/x'",
                                                   "--blobs",
                                                   "--create",
                                                   "--clean",
                                                   "--if-exists",
                                                   "--column-inserts"};
    // The program path is used as given, blanks included. Each path stays one argument with its
    // extension's case untouched, and -m9=LZMA2 comes last.
    QTest::newRow("7-Zip pack") << zipCommandLine("/opt/x y/7za", "/t/a b.7Z", "/t/a b.SQL") << "/opt/x y/7za"
                                << QStringList{"a", "-t7z", password, "/t/a b.7Z", "/t/a b.SQL", "-m9=LZMA2"};
    // -aoa comes before the password. The output folder is glued to -o as one argument, with no
    // space between them.
    QTest::newRow("7-Zip extract") << unzipCommandLine("7za", "/t/a b.7Z", "/t/c d") << "7za"
                                   << QStringList{"e", "-t7z", "-aoa", password, "/t/a b.7Z", "-o/t/c d"};
    // The restore line starts with --connect-timeout=10 and names no database. The silent-server
    // test relies on that timeout.
    QTest::newRow("mysql restore")
        << restoreCommandLine(VENDOR_MYSQL, "db", 3316, "pw") << platform::executableName("mysql")
        << QStringList{"--connect-timeout=10",   "-u", "root", "-ppw", "-h", "db", "-P", "3316",
                       "--max-allowed-packet=1G"};
    QTest::newRow("mysql restore, blank password")
        << restoreCommandLine(VENDOR_MYSQL, "db", 3316, "") << platform::executableName("mysql")
        << QStringList{"--connect-timeout=10",   "-u", "root", "--password=", "-h", "db", "-P", "3316",
                       "--max-allowed-packet=1G"};
    // The psql program is PSQL_PATH itself, not one looked up through postgresClientPath. It
    // connects to the postgres database, and ON_ERROR_STOP=1 makes psql stop at the first failing
    // statement.
    QTest::newRow("psql restore") << restoreCommandLine(VENDOR_POSTGRESQL, "db", 5432, "pw") << PSQL_PATH
                                  << QStringList{"-U",   "postgres", "-h",       "db", "-p",
                                                 "5432", "-d",       "postgres", "-v", "ON_ERROR_STOP=1"};
    // A vendor value that matches no branch gives an empty program and an empty argument list, not
    // a default client.
    QTest::newRow("unknown vendor") << restoreCommandLine(2, "db", 5432, "pw") << QString() << QStringList();
}

void TestCommandLines::argumentLists() {
    QFETCH(CommandLine, command);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    // The program is compared as well as the arguments, so an unresolved executable name would
    // also fail the row.
    QCOMPARE(command.program(), program);
    QCOMPARE(command.arguments(), arguments);
}

void TestCommandLines::hostileValuesArriveWhole_data() {
    // Blanks, both kinds of quote, backslashes (including one before a quote), shell and cmd
    // metacharacters, and a non-ASCII letter. Each must reach the child as the same single
    // argument.
    QTest::addColumn<QString>("value");
    QTest::newRow("blank") << "pass word";
    QTest::newRow("double quote") << "say\"hi";
    QTest::newRow("single quote") << "it's";
    QTest::newRow("backslash") << "C:\\x\\";
    QTest::newRow("backslash before a quote") << "a\\\"b";
    QTest::newRow("dollar") << "$HOME";
    QTest::newRow("semicolon") << "a;b";
    QTest::newRow("ampersand") << "a&b";
    QTest::newRow("accent") << "é";
}

// Each command line started as the program would start it, with a child that writes back what it got.
void TestCommandLines::hostileValuesArriveWhole() {
    QFETCH(QString, value);
    // The value goes into every slot the builders take: host, password, database and table names,
    // and archive paths. Ports and charsets stay fixed.
    const QList<CommandLine> commands = {
        mysqlDumpCommandLine(value, 3306, value, {"veldin", value}, photosIgnoreOptions({value})),
        postgresDumpCommandLine(value, 5432, value),
        zipCommandLine("7za", "/t/" + value + ".7Z", "/t/" + value + ".SQL"),
        unzipCommandLine("7za", "/t/" + value + ".7Z", "/t/" + value),
        restoreCommandLine(VENDOR_MYSQL, value, 3306, value),
        restoreCommandLine(VENDOR_POSTGRESQL, value, 5432, value),
        scriptCommandLine(VENDOR_MYSQL, value, 3306, value, value, QStringLiteral("utf8mb4")),
        scriptCommandLine(VENDOR_POSTGRESQL, value, 5432, value, value, QStringLiteral("utf8")),
        dataDumpCommandLine(value, 3306, value, value, {value}, value, QStringLiteral("utf8mb4")),
        importRunCommandLine(value, 3306, value, value, QStringLiteral("utf8mb4")),
    };
    for (const CommandLine& command : commands) {
        QProcess echo;
        // Only the arguments are kept; the program is swapped for ECHOARGS. The command still
        // starts through the same platform::startCommand the application uses, so any quoting it
        // applies is exercised.
        platform::startCommand(echo, CommandLine(QStringLiteral(ECHOARGS)).args(command.arguments()));
        QVERIFY2(echo.waitForStarted(), qPrintable(echo.errorString()));
        // Closes the child's standard input at once, so it sees end of input instead of a pipe
        // left open.
        echo.closeWriteChannel();
        QVERIFY(echo.waitForFinished());
        QCOMPARE(echo.exitCode(), 0);
        // The test expects the child to end each argument with a NUL. For example, "a" and "b"
        // come back as "a\0b\0", which splits into {"a", "b", ""}.
        QStringList received = QString::fromUtf8(echo.readAllStandardOutput()).split(QChar(0));
        // Removing the trailing element and checking that it is empty also proves the output ended
        // with a NUL and was not cut short.
        QCOMPARE(received.takeLast(), QString());
        QCOMPARE(received, command.arguments());
    }
    // The password and the server stay where the client expects them, whatever they hold.
    const QStringList dump = commands.first().arguments();
    // In the mysqldump line, the value stays glued to "-p" and sits alone after "-h". A password
    // with blanks or option-like text cannot shift the host or port.
    QCOMPARE(dump.mid(0, 7), QStringList({"-u", "root", "-p" + value, "-h", value, "-P", "3306"}));
}

void TestCommandLines::mysqlClientsGiveUpOnSilentServer_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("restore") << "restore";
    QTest::newRow("script run") << "script";
    QTest::newRow("import run") << "import";
}

// A server that takes the connection and never answers: the client ends by itself, well before the
// listener drops it.
void TestCommandLines::mysqlClientsGiveUpOnSilentServer() {
    QFETCH(QString, line);
    // The listener drops an idle connection after 30 seconds. The client must give up before that,
    // which dropped() being 0 shows.
    SilentServer silent(std::chrono::seconds(30));
    const QString host = QStringLiteral("127.0.0.1");
    const QString password = QStringLiteral("pw");
    CommandLine command;
    if (line == QLatin1String("restore"))
        command = restoreCommandLine(VENDOR_MYSQL, host, silent.port(), password);
    else if (line == QLatin1String("script"))
        command = scriptCommandLine(VENDOR_MYSQL, host, silent.port(), password, QStringLiteral("veldin"),
                                    QStringLiteral("utf8mb4"));
    else
        command = importRunCommandLine(host, silent.port(), password, QStringLiteral("veldin"),
                                       QStringLiteral("utf8mb4"));

    QProcess client;
    // The client reads a one-statement script from a file, so it never waits on a terminal for
    // input.
    client.setStandardInputFile(script("SELECT 1;\n"));
    platform::startCommand(client, command);
    QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
    // The 60-second wait is longer than the server's 30 seconds. If the client outlasted the
    // server, the test would fail through dropped() rather than hang.
    QVERIFY(client.waitForFinished(60000));
    // A client that never got a reply cannot succeed, so any nonzero exit code counts.
    QVERIFY(client.exitCode() != 0);
    // Exactly one accepted connection proves the client reached the silent server. With no drops,
    // the client left by its own timeout.
    QCOMPARE(silent.accepted(), 1);
    QCOMPARE(silent.dropped(), 0);
}

void TestCommandLines::blankPasswordIsNeverAskedFor_data() {
    QTest::addColumn<QString>("line");
    // One row per builder that has a password argument, each run with QString() as the password.
    for (const char* line : {"dump", "restore", "script", "data dump", "import"})
        QTest::newRow(line) << QString::fromLatin1(line);
}

// Without a password the client must log in without one: neither wait for one on a terminal nor take
// the first line of its input for it. The script starts with the server's real password, so a client that
// reads it there gets in.
void TestCommandLines::blankPasswordIsNeverAskedFor() {
    XELO_REQUIRE_SERVERS();
    QFETCH(QString, line);
    // Runs against the MariaDB test server. The "mysql" database is used because the server
    // already has it.
    const TestServer server = TestServers::mariadb();
    const QString database = QStringLiteral("mysql");
    CommandLine command;
    if (line == QLatin1String("dump"))
        command = mysqlDumpCommandLine(server.host, server.port, QString(), {database}, QStringList());
    else if (line == QLatin1String("restore"))
        command = restoreCommandLine(VENDOR_MYSQL, server.host, server.port, QString());
    else if (line == QLatin1String("script"))
        command = scriptCommandLine(VENDOR_MYSQL, server.host, server.port, QString(), database,
                                    QStringLiteral("utf8mb4"));
    else if (line == QLatin1String("data dump"))
        command = dataDumpCommandLine(server.host, server.port, QString(), database, {QStringLiteral("db")},
                                      QString(), QStringLiteral("utf8mb4"));
    else
        command =
            importRunCommandLine(server.host, server.port, QString(), database, QStringLiteral("utf8mb4"));

    QProcess client;
    // The server's real password is the script's first line. If a client took that line as its
    // password, it would log in and the exit-code check would fail.
    client.setStandardInputFile(script(server.password.toUtf8() + "\nSELECT 1;\n"));
    platform::startCommand(client, command);
    QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
    // A client prompting on a terminal would block until this 30-second wait ends. The failure
    // message names that cause.
    QVERIFY2(client.waitForFinished(30000), "the client is waiting for a password");
    const QString error = QString::fromLocal8Bit(client.readAllStandardError());
    // Success needs both a failed exit and the server's refusal saying no password was used. A
    // nonzero exit for any other reason does not pass.
    QVERIFY2(client.exitCode() != 0 && error.contains(QStringLiteral("(using password: NO)")),
             qPrintable(QStringLiteral("exit code %1: %2").arg(client.exitCode()).arg(error)));
}

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_commandlines.moc"
