#include "platform.h"

#include <QProcess>
#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void launchWithoutDisplay();
    void executableName();
    void startCommandLine_data();
    void startCommandLine();
};

// Without a display the launcher says why in one line and fails, instead of letting Qt abort.
void TestPlatform::launchWithoutDisplay() {
#ifdef Q_OS_WIN
    QSKIP("the launcher is a shell script");
#endif
    const QString script = QFINDTESTDATA("../scripts/run.sh");
    QVERIFY(!script.isEmpty());
    QTemporaryDir dir;
    QFile notAFolder(dir.filePath("file"));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    // A build folder that cannot be made: a launcher that went on to build would stop there at once.
    environment.insert("BUILD_DIR", notAFolder.fileName() + "/build");
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(script, {});
    QVERIFY(run.waitForFinished(120000));

    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 1);
    const QString said = QString::fromUtf8(run.readAllStandardError());
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.contains("display") && said.contains("xvfb-run scripts/run.sh"), qPrintable(said));
}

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
