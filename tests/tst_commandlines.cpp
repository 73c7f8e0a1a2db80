#include "appsettings.h"
#include "commandlines.h"
#include "constants.h"
#include "platform.h"

#include <QProcess>
#include <QtTest>

// What the programs receive; the debug lines themselves are checked with the backup and the restore.
class TestCommandLines : public QObject {
    Q_OBJECT

private slots:
    void argumentLists_data();
    void argumentLists();
    void hostileValuesArriveWhole_data();
    void hostileValuesArriveWhole();
};

void TestCommandLines::argumentLists_data() {
    QTest::addColumn<CommandLine>("command");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    const QString password = "-p" + ARCHIVE_PASSWORD;
    QTest::newRow("mysqldump, a blank name shown but not passed")
        << mysqlDumpCommandLine("db", 3316, "pw", {"veldin", "", " ", "bd_1"},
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
                       "veldin",
                       "bd_1",
                       "--triggers",
                       "--routines",
                       "--add-drop-database",
                       "--add-drop-table",
                       "--ignore-table=bd_1.photos"};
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
    QTest::newRow("7-Zip pack") << zipCommandLine("/opt/x y/7za", "/t/a b.7Z", "/t/a b.SQL") << "/opt/x y/7za"
                                << QStringList{"a", "-t7z", password, "/t/a b.7Z", "/t/a b.SQL", "-m9=LZMA2"};
    QTest::newRow("7-Zip extract") << unzipCommandLine("7za", "/t/a b.7Z", "/t/c d") << "7za"
                                   << QStringList{"e", "-t7z", "-aoa", password, "/t/a b.7Z", "-o/t/c d"};
    QTest::newRow("mysql restore") << restoreCommandLine(VENDOR_MYSQL, "db", 3316, "pw")
                                   << platform::executableName("mysql")
                                   << QStringList{"-u", "root", "-ppw", "-h",
                                                  "db", "-P",   "3316", "--max-allowed-packet=1G"};
    QTest::newRow("psql restore") << restoreCommandLine(VENDOR_POSTGRESQL, "db", 5432, "pw") << PSQL_PATH
                                  << QStringList{"-U",   "postgres", "-h",       "db", "-p",
                                                 "5432", "-d",       "postgres", "-v", "ON_ERROR_STOP=1"};
    QTest::newRow("unknown vendor") << restoreCommandLine(2, "db", 5432, "pw") << QString() << QStringList();
}

void TestCommandLines::argumentLists() {
    QFETCH(CommandLine, command);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QCOMPARE(command.program(), program);
    QCOMPARE(command.arguments(), arguments);
}

void TestCommandLines::hostileValuesArriveWhole_data() {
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
    const QList<CommandLine> commands = {
        mysqlDumpCommandLine(value, 3306, value, {"veldin", value}, photosIgnoreOptions({value})),
        postgresDumpCommandLine(value, 5432, value),
        zipCommandLine("7za", "/t/" + value + ".7Z", "/t/" + value + ".SQL"),
        unzipCommandLine("7za", "/t/" + value + ".7Z", "/t/" + value),
        restoreCommandLine(VENDOR_MYSQL, value, 3306, value),
        restoreCommandLine(VENDOR_POSTGRESQL, value, 5432, value),
    };
    for (const CommandLine& command : commands) {
        QProcess echo;
        platform::startCommand(echo, CommandLine(QStringLiteral(ECHOARGS)).args(command.arguments()));
        QVERIFY2(echo.waitForStarted(), qPrintable(echo.errorString()));
        echo.closeWriteChannel();
        QVERIFY(echo.waitForFinished());
        QCOMPARE(echo.exitCode(), 0);
        QStringList received = QString::fromUtf8(echo.readAllStandardOutput()).split(QChar(0));
        QCOMPARE(received.takeLast(), QString());
        QCOMPARE(received, command.arguments());
    }
    // The password and the server stay where the client expects them, whatever they hold.
    const QStringList dump = commands.first().arguments();
    QCOMPARE(dump.mid(0, 7), QStringList({"-u", "root", "-p" + value, "-h", value, "-P", "3306"}));
}

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_commandlines.moc"
