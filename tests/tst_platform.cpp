#include "platform.h"

#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void executableName();
};

void TestPlatform::executableName() {
#ifdef Q_OS_WIN
    QCOMPARE(platform::executableName("mysqldump"), QString("mysqldump.exe"));
#else
    QCOMPARE(platform::executableName("mysqldump"), QString("mysqldump"));
#endif
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
