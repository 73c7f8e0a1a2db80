#include "platform.h"

#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void launchWithoutDisplay();
    void executableName();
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

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
