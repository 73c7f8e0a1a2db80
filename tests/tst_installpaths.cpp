#include "installpaths.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestInstallPaths : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void folders_data();
    void folders();
    void sevenZip();

private:
    static void setOrUnset(const char* name, const QString& value, bool set);
};

static const char* const variables[] = {"PROCESSOR_ARCHITECTURE", "PROGRAMFILES", "PROGRAMFILES(X86)",
                                        "PATH"};
static const QByteArray savedPath = qgetenv("PATH");

void TestInstallPaths::setOrUnset(const char* name, const QString& value, bool set) {
    if (set)
        qputenv(name, value.toUtf8());
    else
        qunsetenv(name);
}

void TestInstallPaths::cleanup() {
    for (const char* name : variables)
        qunsetenv(name);
    qputenv("PATH", savedPath);
}

void TestInstallPaths::folders_data() {
    QTest::addColumn<bool>("archSet");
    QTest::addColumn<QString>("arch");
    QTest::addColumn<bool>("x86Set");
    QTest::addColumn<QString>("expected");

    const QString x64 = QStringLiteral("C:\\Program Files (x86)");
    QTest::newRow("x86 reads PROGRAMFILES") << true << "x86" << true << "C:\\Program Files";
    QTest::newRow("AMD64 reads PROGRAMFILES(X86)") << true << "AMD64" << true << x64;
    QTest::newRow("X86 in capitals is not x86") << true << "X86" << true << x64;
    QTest::newRow("architecture unset") << false << "" << true << x64;
    QTest::newRow("chosen variable unset") << true << "AMD64" << false << platform::defaultProgramFilesPath();
}

void TestInstallPaths::folders() {
    QFETCH(bool, archSet);
    QFETCH(QString, arch);
    QFETCH(bool, x86Set);
    QFETCH(QString, expected);
    setOrUnset("PROCESSOR_ARCHITECTURE", arch, archSet);
    qputenv("PROGRAMFILES", "C:\\Program Files");
    setOrUnset("PROGRAMFILES(X86)", QStringLiteral("C:\\Program Files (x86)"), x86Set);

    const QString sep = QDir::separator();
    const QString maker = expected + sep + "TORQUEL Technologies";
    QCOMPARE(programFilesPath(), expected);
    QCOMPARE(makerFolderPath(), maker);
    QCOMPARE(productFolderPath(), maker + sep + "VELDIN Xelo");
    QCOMPARE(mysqlServerPath(), maker + sep + "MySQL Server 5.1");
    QCOMPARE(mysqlDataPath(), maker + sep + "MySQL Server 5.1" + sep + "data");
}

void TestInstallPaths::sevenZip() {
    const QString name = platform::executableName("7za");
    const QString beside =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator() + name;
    QVERIFY2(!QFile::exists(beside), "this test expects no 7za beside the test program");

    // Not beside the application: the one on the search path.
    QTemporaryDir bin;
    QVERIFY(QFile::link(QStandardPaths::findExecutable(name), bin.filePath(name)));
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(bin.path())));
    QCOMPARE(sevenZipExecutablePath(), QDir::toNativeSeparators(bin.filePath(name)));

    // Nowhere: the path beside the application, which the failed start then names.
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(bin.path() + "/none")));
    QCOMPARE(sevenZipExecutablePath(), beside);
}

QTEST_GUILESS_MAIN(TestInstallPaths)
#include "tst_installpaths.moc"
