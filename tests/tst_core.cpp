/*
 * Qt Test cases for the program's core helpers: its constant strings, the psql path a separate
 * helper program prints, the settings singleton, the level-based logger, the school-year naming
 * rule and the whole-file writer. Each `*_data` slot builds a table, and the slot of the same name
 * QFETCHes its columns, so every row runs the same checks. The logger is observed by swapping the
 * `std::cout` and `std::cerr` buffers for string streams around a single call. The writer works in
 * a fresh QTemporaryDir per row, on Unix under a file-size limit held only while the write runs.
 * Two checks reach outside this process: one launches an executable from a temporary folder, and
 * one links to /dev/full.
 */
#include "appsettings.h"
#include "constants.h"
#include "filewrite.h"
#include "logger.h"
#include "platform.h"
#include "schoolyear.h"

#ifdef Q_OS_UNIX
#include "filesizelimit.h"
#endif

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <iostream>
#include <optional>
#include <sstream>

// QTest runs the private slots in declaration order, and each `foo_data` slot feeds the slot named
// `foo`.
class TestCore : public QObject {
    Q_OBJECT

private slots:
    void constants_data();
    void constants();
    void psqlPathFollowsStartingFolder();
    void settingsSingleton();
    void logger_data();
    void logger();
    void schoolYears_data();
    void schoolYears();
    void wholeFile_data();
    void wholeFile();
};

// Most rows join several constants with commas, so one comparison covers many values, and the
// order inside each QStringList must match the expected string.
void TestCore::constants_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("keys") << QStringList{KEY_VENDOR,      KEY_SERVER,   KEY_PORT,
                                         KEY_USER,        KEY_PASSWORD, KEY_DATABASES,
                                         KEY_DESTINATION, KEY_PREFIXE,  KEY_VERSION}
                                 .join(',')
                          << "vendor,server,port,user,password,databases,destination,prefixe,version";
    QTest::newRow("identity") << QStringList{ORGANIZATION_NAME, APPLICATION_NAME, APPLICATION_VERSION}.join(
                                     ',')
                              << "TORQUEL Technologies,Xelo,2018.0.13";
    // These two rows compare constants with each other rather than with literals, so they check
    // that the aliases agree whatever value they hold.
    QTest::newRow("archive password is the passphrase") << ARCHIVE_PASSWORD << CRYPTO_PASSPHRASE;
    QTest::newRow("root passwords agree") << DB_ROOT_PASSWORD << DB_ROOT_PASSWORD_2;
    QTest::newRow("passphrase") << CRYPTO_PASSPHRASE << "Rk9HsW8zZj5HiK7mNl1N";
    QTest::newRow("root password") << DB_ROOT_PASSWORD << "4817tamrix";
    QTest::newRow("backup names")
        << QStringList{BACKUP_PREFIX, SQL_EXTENSION, ARCHIVE_EXTENSION, BACKUP_EXTENSION}.join(',')
        << "BACKUP_VELDIN,SQL,7Z,XELO";
    QTest::newRow("suite")
        << QStringList{MAIN_DATABASE,    DEFAULT_SERVER, ROOT_USER,    POSTGRES_USER, MYSQL_VENDOR,
                       CONFIG_FILE_BASE, DB_FILE_NAME,   SERVICE_NAME, DB_USER_NAME,  MYSQL_DIR_NAME}
               .join(',')
        << "veldin,127.0.0.1,root,postgres,MySQL,config_veldin,VELDIN.DB,MYSQLVELDIN,veldinuser,"
           "mysql";
    // The expected DDL still holds the [DATABASE] placeholder, so this row checks the text before
    // any name is put in.
    QTest::newRow("photos table")
        << PHOTOS_TABLE_DDL
        << "[DATABASE].photos(matricule varchar(30) NOT NULL, photo longblob, PRIMARY KEY(matricule), "
           "CONSTRAINT "
           "photos_personne_matricule_fk FOREIGN KEY(matricule) REFERENCES [DATABASE].personne(mat)) "
           "ENGINE=InnoDB DEFAULT CHARSET=utf8";
}

void TestCore::constants() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    // QCOMPARE prints both strings on a mismatch, which shows which element of a joined list
    // differs.
    QCOMPARE(actual, expected);
}

// The separate PRINT_CONSTANTS program is started from an empty temporary folder, so its answer
// depends on that folder and not on where the tests run. QStringLiteral needs PRINT_CONSTANTS to
// be a string-literal macro.
void TestCore::psqlPathFollowsStartingFolder() {
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QProcess process;
    process.setWorkingDirectory(elsewhere.path());
    process.start(QStringLiteral(PRINT_CONSTANTS), {});
    // waitForFinished returns false if the program did not start or ran past its default timeout,
    // which fails the check before its output is read.
    QVERIFY(process.waitForFinished());
    // Without a bundled client the system's psql is used.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QStringLiteral("psql"));

    // An empty file named psql under postgresql/ is all this row creates, so only the file's
    // presence can change the printed path.
    QVERIFY(QDir(elsewhere.path()).mkpath("postgresql"));
    QFile bundled(elsewhere.path() + "/postgresql/psql");
    QVERIFY(bundled.open(QIODevice::WriteOnly));
    bundled.close();
    // Restarting the same QProcess keeps the working directory set above.
    process.start(QStringLiteral(PRINT_CONSTANTS), {});
    QVERIFY(process.waitForFinished());
    // canonicalPath resolves symbolic links in the temporary folder's path, and toNativeSeparators
    // gives the platform's separators, so the expected text is the absolute native path the
    // program prints.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
             QDir::toNativeSeparators(QDir(elsewhere.path()).canonicalPath() + "/postgresql/psql"));
}

// Relies on no earlier slot in this process having touched AppSettings, since the first block
// expects empty and zero defaults from the shared instance.
void TestCore::settingsSingleton() {
    AppSettings& settings = AppSettings::instance();
    QVERIFY(&settings == &AppSettings::instance());
    QCOMPARE(settings.getServer(), QString());
    QCOMPARE(settings.getPort(), 0);
    QCOMPARE(settings.getPassword(), QString());
    QCOMPARE(settings.getVendor(), 0);
    QCOMPARE(settings.getDatabases(), QStringList());
    QCOMPARE(settings.getDestination(), QString());
    QCOMPARE(settings.getPrefixe(), QString());

    // The values are chosen as edge cases: surrounding spaces, port 0, vendor 7 and an empty
    // database name. The comparisons below show they are stored and returned verbatim, with no
    // trimming or rejection.
    settings.setServer(" db ");
    settings.setPort(0);
    settings.setPassword("  ");
    settings.setVendor(7);
    settings.setDatabases({"", "veldin"});
    settings.setDestination(" /tmp ");
    settings.setPrefixe(" pre fix ");
    QCOMPARE(settings.getServer(), QString(" db "));
    QCOMPARE(settings.getPort(), 0);
    QCOMPARE(settings.getPassword(), QString("  "));
    QCOMPARE(settings.getVendor(), 7);
    QCOMPARE(settings.getDatabases(), QStringList({"", "veldin"}));
    QCOMPARE(settings.getDestination(), QString(" /tmp "));
    QCOMPARE(settings.getPrefixe(), QString(" pre fix "));
}

// The level is a plain int, so values outside the enum can be passed. In this table, levels 0 to 3
// write to standard output, 4 writes to standard error, and 5 and -1 print nothing. The
// empty-message row uses 2 and expects [DEBUG], which ties the raw number to LogLevel::DEBUG.
void TestCore::logger_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("info") << 0 << "a"
                          << "[INFO] a\n"
                          << "";
    QTest::newRow("warn") << 1 << "b"
                          << "[WARN] b\n"
                          << "";
    QTest::newRow("debug") << int(LogLevel::DEBUG) << "Saving settings"
                           << "[DEBUG] Saving settings\n"
                           << "";
    QTest::newRow("verbose") << 3 << "c"
                             << "[VERBOSE] c\n"
                             << "";
    QTest::newRow("severe") << 4 << "d"
                            << ""
                            << "[SEVERE] d\n";
    QTest::newRow("empty message") << 2 << ""
                                   << "[DEBUG] \n"
                                   << "";
    QTest::newRow("above range") << 5 << "x"
                                 << ""
                                 << "";
    QTest::newRow("negative") << -1 << "x"
                              << ""
                              << "";
}

void TestCore::logger() {
    QFETCH(int, level);
    QFETCH(QString, message);
    QFETCH(QString, out);
    QFETCH(QString, err);
    std::ostringstream capturedOut, capturedErr;
    // rdbuf returns the previous buffer. Both are put back before the QCOMPAREs: a failing
    // QCOMPARE returns from the slot, and restoring later would leave the streams pointing at
    // buffers destroyed with the locals.
    std::streambuf* oldOut = std::cout.rdbuf(capturedOut.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(capturedErr.rdbuf());
    logMessage(level, message.toStdString());
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    QCOMPARE(QString::fromStdString(capturedOut.str()), out);
    QCOMPARE(QString::fromStdString(capturedErr.str()), err);
}

// One table for both directions of the rule: the answer typed at creation and the name the multi-database
// dialog recognises.
void TestCore::schoolYears_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("recognised"); // the database name, or the answer where there is none
    QTest::newRow("a year") << "2024/2025"
                            << "bd_2024_2025" << true;
    QTest::newRow("leading zeros") << "02024/02025"
                                   << "bd_2024_2025" << true;
    QTest::newRow("negative years") << "-1/0"
                                    << "bd_-1_0" << true;
    QTest::newRow("years not consecutive") << "2024/2026" << QString() << false;
    QTest::newRow("backwards") << "2025/2024" << QString() << false;
    QTest::newRow("three parts") << "2024/2025/2026" << QString() << false;
    QTest::newRow("other separator") << "2024-2025" << QString() << false;
    QTest::newRow("blank") << " " << QString() << false;
    QTest::newRow("letters") << "deux/trois" << QString() << false;
    QTest::newRow("beyond int") << "2147483647/2147483648" << QString() << false;
    QTest::newRow("capital prefix") << QString() << "BD_2024_2025" << true;
    QTest::newRow("common database") << QString() << "veldin" << false;
    QTest::newRow("suffix") << QString() << "bd_2024_2025_old" << false;
    QTest::newRow("other prefix") << QString() << "db_2024_2025" << false;
    QTest::newRow("empty year") << QString() << "bd__2025" << false;
}

void TestCore::schoolYears() {
    QFETCH(QString, answer);
    QFETCH(QString, database);
    QFETCH(bool, recognised);
    if (!answer.isNull())
        QCOMPARE(schoolYearDatabase(answer), answer.contains('/') && recognised ? database : QString());
    if (!database.isEmpty())
        QCOMPARE(isSchoolYearDatabase(database), recognised);
}

void TestCore::wholeFile_data() {
    QTest::addColumn<QByteArrayList>("pieces"); // a single one is handed as the whole content
    QTest::addColumn<QString>("target");        // in the test's folder
    QTest::addColumn<int>("sizeLimit");         // 0: none
    QTest::addColumn<QString>("reason");        // empty: written

    // The causes in French, as every box gives them.
    const auto systemSays = [](int error) { return platform::fileErrorText(error); };
    // The slot first fills longer.ini with 100 bytes, so this row shows that a shorter write
    // replaces the old content instead of overwriting its start.
    QTest::newRow("whole, over a longer file")
        << QByteArrayList{"[client]\nport=3316\n"} << "longer.ini" << 0 << QString();
    // The three pieces come from the callable form, which hands them out one call at a time.
    QTest::newRow("in pieces") << QByteArrayList{"USE bd_2024_2025;\n", "SELECT 1;", "\n"} << "script.sql"
                               << 0 << QString();
    // No subfolder named missing exists in the fresh temporary folder, so opening the target fails
    // with ENOENT.
    QTest::newRow("folder missing") << QByteArrayList{"x"} << "missing/script.sql" << 0 << systemSays(ENOENT);
#ifdef Q_OS_UNIX
    // Smaller than Qt's 16 KiB write buffer: a buffered file would take it all and only fail, unheard, when
    // closed.
    QTest::newRow("cut short, whole")
        << QByteArrayList{QByteArray(8000, 'x')} << "script.sql" << 4096 << systemSays(EFBIG);
    // The first 3000 bytes fit under the 4096 limit and the second piece crosses it. The write
    // therefore fails after some bytes have landed, and the partial file must not remain.
    QTest::newRow("cut short, in pieces") << QByteArrayList{QByteArray(3000, 'x'), QByteArray(3000, 'y')}
                                          << "script.sql" << 4096 << systemSays(EFBIG);
    // A link to the device that is always full: the disk really has no room left.
    QTest::newRow("full disk") << QByteArrayList{"x"} << "full" << 0 << QStringLiteral("le disque est plein");
#endif
}

// The file holds every piece, or it is gone and the reason says why.
void TestCore::wholeFile() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(QString, target);
    QFETCH(int, sizeLimit);
    QFETCH(QString, reason);

    // Each row gets its own folder, deleted with the QTemporaryDir when the slot returns.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(target);
    // Every row creates longer.ini with 100 'o' bytes. It is the target only in the first row; in
    // the others it just sits beside the target.
    QFile old(folder.filePath(QStringLiteral("longer.ini")));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(QByteArray(100, 'o')) == 100);
    old.close();
    // On Unix, writes through a link to /dev/full fail with ENOSPC. The link is made before the
    // write so the writer meets it at the target path.
    if (target == QLatin1String("full"))
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));

    QString written;
    {
#ifdef Q_OS_UNIX
        // An empty optional means no limit. emplace turns the row's value into rlim_t, and the
        // limit lasts until the enclosing block ends, right after the write returns.
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit.emplace(rlim_t(sizeLimit));
#endif
        // A single piece goes to the QByteArray overload and several go to the callable overload,
        // so both paths are covered.
        if (pieces.size() == 1) {
            written = writeWholeFile(path, pieces.first());
        } else {
            qsizetype next = 0;
            // QByteArrayList::value returns each piece in order and then a default, empty
            // QByteArray once next passes the end.
            written = writeWholeFile(path, [&] { return pieces.value(next++); });
        }
    }
    QCOMPARE(written, reason);
    QFile file(path);
    if (!reason.isEmpty()) {
        // exists() follows links, so isSymLink also checks that the full-disk link itself is gone,
        // not only that its target is unreachable.
        QVERIFY(!QFileInfo(path).isSymLink() && !file.exists());
        return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // join() with no separator concatenates, so the file must hold exactly the pieces back to
    // back.
    QCOMPARE(file.readAll(), pieces.join());
}

// A QCoreApplication is enough here, and the .moc include is needed because the Q_OBJECT class is
// defined in this .cpp.
QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
