#include "commandlines.h"
#include "platform.h"
#include "serverinstall.h"
#ifdef Q_OS_LINUX
#include "smalldisk.h"
#endif

#include <QtTest>

#include <cerrno>

namespace {

// Every file and folder below root, relative, with the content of the files.
QMap<QString, QByteArray> treeOf(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        tree.insert(QDir(root).relativeFilePath(path),
                    it.fileInfo().isDir()
                        ? QByteArray("<dir>")
                        : (file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>"));
    }
    return tree;
}

void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestServerInstall : public QObject {
    Q_OBJECT

private slots:
    void myIniText_data();
    void myIniText();
    void installCommand();
    void backupFolder();
    void copyTree();
    void copyRefusals_data();
    void copyRefusals();
#ifdef Q_OS_LINUX
    void copyOntoFullDisk();
#endif
};

void TestServerInstall::myIniText_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("data");
    QTest::newRow("Windows") << R"(C:\Program Files (x86)\TORQUEL Technologies\MySQL Server 5.1)"
                             << R"(C:\Program Files (x86)\TORQUEL Technologies\MySQL Server 5.1\data)";
    QTest::newRow("here") << "/opt/TORQUEL Technologies/MySQL Server 5.1"
                          << "/opt/TORQUEL Technologies/MySQL Server 5.1/data";
}

void TestServerInstall::myIniText() {
    QFETCH(QString, base);
    QFETCH(QString, data);
    const QStringList expected = {
        "[client]",
        "port=3316",
        "",
        "[mysqld]",
        "port=3316",
        "basedir=\"" + base + "\"",
        "datadir=\"" + data + "\"",
        "default-storage-engine=INNODB",
        "sql-mode=\"STRICT_TRANS_TABLES,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION\"",
        "max_connections=100",
        "query_cache_size=0",
        "tmp_table_size=35M",
        "thread_cache_size=8",
        "innodb_buffer_pool_size=69M",
        "innodb_log_file_size=5M",
        "innodb_log_buffer_size=8M",
        "innodb_flush_log_at_trx_commit=1",
        "innodb_lock_wait_timeout=50",
        "",
        "[mysqldump]",
        "quick",
        "",
        "[mysql]",
        "no-auto-rehash",
    };
    QCOMPARE(expected.size(), 24);
    QCOMPARE(::myIniText(base, data), expected.join('\n') + '\n');
}

void TestServerInstall::installCommand() {
    const QString mysqld = R"(C:\Program Files (x86)\TORQUEL Technologies\MySQL Server 5.1\bin\mysqld.exe)";
    const CommandLine command = mysqldInstallCommand(mysqld, "MySQL51");
    QCOMPARE(command.text(), "\"" + mysqld + "\" --install MySQL51");
    QCOMPARE(command.program(), mysqld);
    QCOMPARE(command.arguments(), QStringList({"--install", "MySQL51"}));
}

void TestServerInstall::backupFolder() {
#ifdef Q_OS_WIN
    QCOMPARE(platform::installBackupFolder(), QString(R"(C:\VELDIN\BACKUP)"));
#else
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/home/secrétariat");
    const QString folder = platform::installBackupFolder();
    qputenv("HOME", home);
    QCOMPARE(folder, QString("/home/secrétariat/VELDIN/BACKUP"));
#endif
}

void TestServerInstall::copyTree() {
    QTemporaryDir dir;
    const QString source = dir.filePath("VELDIN Xelo/MySQL Server 5.1");
    write(source + "/bin/mysqld", "#!/bin/sh\n");
    const QFile::Permissions program = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                       QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(source + "/bin/mysqld", program));
    write(source + "/data/mysql/user.frm", QByteArray(70000, 'u'));
    write(source + "/data/.hidden", "caché");
    write(source + "/share/fr ançais/errmsg.sys", "messages");
    QVERIFY(QDir().mkpath(source + "/data/test"));
    const QString target = dir.filePath("MySQL Server 5.1");

    QTest::ignoreMessage(QtDebugMsg, qPrintable("Copying from " + source + "\nto\n" + target));
    QTest::ignoreMessage(QtDebugMsg, qPrintable("DIR " + dir.path() + " is WRITABLE"));
    QTest::ignoreMessage(QtDebugMsg, qPrintable("--" + target));
    QVERIFY(copyRecursively(source, target));
    QCOMPARE(treeOf(target), treeOf(source));
    QCOMPARE(treeOf(target).size(), 10);
    QCOMPARE(QFile::permissions(target + "/bin/mysqld"), program);
}

void TestServerInstall::copyRefusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("leftInTarget");
    QTest::addColumn<int>("error"); // the system's, of the step that failed
    QTest::newRow("target exists") << "exists" << QStringList{"ancien"} << EEXIST;
    QTest::newRow("parent missing") << "no parent" << QStringList() << ENOENT;
    QTest::newRow("a file fails") << "broken link" << QStringList{"a"} << ENOENT;
    QTest::newRow("file onto a file") << "file exists" << QStringList() << EEXIST;
}

// The first failure ends the copy with false and its reason; what was copied stays, what was there is
// untouched.
void TestServerInstall::copyRefusals() {
    QFETCH(QString, kind);
    QFETCH(QStringList, leftInTarget);
    QFETCH(int, error);
    QTemporaryDir dir;
    QString source = dir.filePath("source");
    QString target = dir.filePath("target");
    write(source + "/a", "a");
    if (kind == "exists") {
        write(target + "/ancien", "old");
    } else if (kind == "no parent") {
        target = dir.filePath("absent/target");
    } else if (kind == "broken link") {
        // Listed after "a" or before it: either way the copy stops at it.
        QVERIFY(QFile::link(dir.filePath("nowhere"), source + "/b"));
    } else if (kind == "file exists") {
        source += "/a";
        write(target, "déjà là");
    }
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(".*"));
    QString reason;
    QVERIFY(!copyRecursively(source, target, &reason));
    QCOMPARE(reason, platform::fileErrorText(error));
    if (kind == "file exists") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("déjà là"));
        return;
    }
    QDir targetDir(target);
    const QStringList left = targetDir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QVERIFY2(left == leftInTarget || (kind == "broken link" && left.isEmpty()), qPrintable(left.join(',')));
}

#ifdef Q_OS_LINUX
// A disk with room for part of the tree: the copy says the disk is full, and leaves no file cut short.
void TestServerInstall::copyOntoFullDisk() {
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    write(source + "/bin/mysqld", "#!/bin/sh\n");
    write(source + "/data/ibdata1", QByteArray(512 * 1024, 'i'));
    const QString folder = dir.filePath("disque");
    QVERIFY(QDir().mkpath(folder));
    const SmallDisk disk(folder, 1024 * 1024);
    if (!disk.mounted())
        QSKIP("No right to mount a disk here");
    QVERIFY(disk.fillUpTo(128 * 1024));
    const QString target = folder + "/MySQL Server 5.1";

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(".*"));
    QString reason;
    QVERIFY(!copyRecursively(source, target, &reason));
    QCOMPARE(reason, platform::fileErrorText(ENOSPC));
    QVERIFY(QFileInfo(target + "/data").isDir());
    QVERIFY(!QFileInfo::exists(target + "/data/ibdata1"));
}
#endif

QTEST_GUILESS_MAIN(TestServerInstall)
#include "tst_serverinstall.moc"
