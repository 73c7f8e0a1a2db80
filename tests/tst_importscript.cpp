#include "constants.h"
#include "importscript.h"
#include "passphrasecipher.h"

#include <QtTest>

class TestImportScript : public QObject {
    Q_OBJECT

private slots:
    void write_data();
    void write();
};

void TestImportScript::write_data() {
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("passphrase");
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
        << plain << CRYPTO_PASSPHRASE << langue << script << int(ImportScriptResult::Written)
        << QByteArray("SET NAMES utf8;\n"
                      "INSERT IGNORE INTO `langue` (`id`, `libelle`) VALUES (1,'Français');\n");
    QTest::newRow("another passphrase") << plain << QStringLiteral("another passphrase") << langue << script
                                        << int(ImportScriptResult::NotDeciphered) << QByteArray();
    QTest::newRow("only unselected rows")
        << QByteArray("INSERT INTO `frais` (`id`) VALUES (2);\n") << CRYPTO_PASSPHRASE << langue << script
        << int(ImportScriptResult::NothingSelected) << QByteArray();
    QTest::newRow("script folder missing")
        << plain << CRYPTO_PASSPHRASE << langue << QStringLiteral("missing/") + script
        << int(ImportScriptResult::NotWritten) << QByteArray();
}

void TestImportScript::write() {
    QFETCH(QByteArray, plain);
    QFETCH(QString, passphrase);
    QFETCH(QStringList, tables);
    QFETCH(QString, scriptName);
    QFETCH(int, result);
    QFETCH(QByteArray, script);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile source(folder.filePath(QStringLiteral("source.sql")));
    QVERIFY(source.open(QIODevice::WriteOnly) && source.write(plain) == plain.size());
    source.close();
    const QString patch = folder.filePath(QStringLiteral("export.patch"));
    encryptFile(source.fileName(), patch, passphrase);

    const QString scriptPath = folder.filePath(scriptName);
    QCOMPARE(int(writeImportScript(patch, tables, folder.filePath(QStringLiteral("import.sql")), scriptPath)),
             result);
    QFile written(scriptPath);
    QCOMPARE(written.exists(), !script.isEmpty());
    if (!script.isEmpty()) {
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), script);
    }
}

QTEST_GUILESS_MAIN(TestImportScript)
#include "tst_importscript.moc"
