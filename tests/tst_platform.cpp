#include "platform.h"

#include <QProcess>
#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void executableName();
    void startCommandLine_data();
    void startCommandLine();
};

void TestPlatform::executableName() {
#ifdef Q_OS_WIN
    QCOMPARE(platform::executableName("mysqldump"), QString("mysqldump.exe"));
#else
    QCOMPARE(platform::executableName("mysqldump"), QString("mysqldump"));
#endif
}

void TestPlatform::startCommandLine_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << "\"printf\" %s| a b" << QStringList{"a|", "b|"};
    QTest::newRow("quoted blanks") << "\"printf\" %s| \"/tmp/a folder/x.7Z\" -o\"/tmp/b c\""
                                   << QStringList{"/tmp/a folder/x.7Z|", "-o/tmp/b c|"};
    QTest::newRow("password glued") << "\"printf\" %s| -u root -pSecret_1 -P 3306"
                                    << QStringList{"-u|", "root|", "-pSecret_1|", "-P|", "3306|"};
}

void TestPlatform::startCommandLine() {
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);
    QProcess process;
    platform::startCommandLine(process, commandLine);
    QVERIFY2(process.waitForFinished(), qPrintable(process.errorString()));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), arguments.join(QString()));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
