#include "importscript.h"
#include "platform.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include "filesizelimit.h"

#include <cerrno>
#endif

class TestImportScript : public QObject {
    Q_OBJECT

private slots:
    void write_data();
    void write();
#ifdef Q_OS_UNIX
    void writeCutShort_data();
    void writeCutShort();
#endif
};

void TestImportScript::write_data() {
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("scriptName");
    QTest::addColumn<int>("result");
    // What the script file holds afterwards; empty: no such file.
    QTest::addColumn<QByteArray>("script");

    const QByteArray plain = "SET NAMES utf8;\n"
                             "INSERT INTO `langue` (`id`, `libelle`) VALUES (1,'Français');\n"
                             "INSERT INTO `frais` (`id`) VALUES (2);\n";
    const QStringList langue{QStringLiteral("langue")};
    const QString script = QStringLiteral("import_filtered.sql");

    QTest::newRow("selected rows kept, no byte-order mark")
        << plain << langue << script << int(ImportScriptResult::Written)
        << QByteArray("SET NAMES utf8;\n"
                      "INSERT IGNORE INTO `langue` (`id`, `libelle`) VALUES (1,'Français');\n");
    QTest::newRow("only unselected rows")
        << QByteArray("INSERT INTO `frais` (`id`) VALUES (2);\n") << langue << script
        << int(ImportScriptResult::NothingSelected) << QByteArray();
    QTest::newRow("script folder missing") << plain << langue << QStringLiteral("missing/") + script
                                           << int(ImportScriptResult::NotWritten) << QByteArray();
}

void TestImportScript::write() {
    QFETCH(QByteArray, plain);
    QFETCH(QStringList, tables);
    QFETCH(QString, scriptName);
    QFETCH(int, result);
    QFETCH(QByteArray, script);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile deciphered(folder.filePath(QStringLiteral("import.sql")));
    QVERIFY(deciphered.open(QIODevice::WriteOnly) && deciphered.write(plain) == plain.size());
    deciphered.close();

    const QString scriptPath = folder.filePath(scriptName);
    QCOMPARE(int(writeImportScript(deciphered.fileName(), tables, scriptPath)), result);
    QFile written(scriptPath);
    QCOMPARE(written.exists(), !script.isEmpty());
    if (!script.isEmpty()) {
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), script);
    }
}

#ifdef Q_OS_UNIX
void TestImportScript::writeCutShort_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("sizeLimit");
    QTest::newRow("larger than Qt's write buffer") << 2000 << 16384;
    // A buffered file would take all of it and fail, unheard, only when closed.
    QTest::newRow("smaller than Qt's write buffer") << 100 << 4096;
}

// The disk fills while the script is written: no part of it stays, and the reason is the system's.
void TestImportScript::writeCutShort() {
    QFETCH(int, rows);
    QFETCH(int, sizeLimit);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile deciphered(folder.filePath(QStringLiteral("import.sql")));
    QByteArray plain;
    for (int row = 0; row < rows; ++row)
        plain +=
            "INSERT INTO `langue` (`id`, `libelle`) VALUES (" + QByteArray::number(row) + ",'Français');\n";
    QVERIFY(deciphered.open(QIODevice::WriteOnly) && deciphered.write(plain) == plain.size());
    deciphered.close();

    const QString scriptPath = folder.filePath(QStringLiteral("import_filtered.sql"));
    QString error;
    ImportScriptResult result;
    {
        const FileSizeLimit full(sizeLimit);
        result = writeImportScript(deciphered.fileName(), {QStringLiteral("langue")}, scriptPath, &error);
    }
    QCOMPARE(int(result), int(ImportScriptResult::NotWritten));
    QCOMPARE(error, platform::fileErrorText(EFBIG));
    QVERIFY(!QFile::exists(scriptPath));
}
#endif

QTEST_GUILESS_MAIN(TestImportScript)
#include "tst_importscript.moc"
