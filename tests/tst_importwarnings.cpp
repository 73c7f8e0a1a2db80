#include "importwarnings.h"

#include <QtTest>

// The import client's output, as the MySQL client writes it with --verbose --show-warnings, read in
// pieces of any size.
class TestImportWarnings : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

namespace {

QByteArray echo(const QByteArray& statement) {
    return "--------------\n" + statement + "\n--------------\n\n";
}

} // namespace

void TestImportWarnings::read_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<bool>("more");

    const QByteArray langue = echo("INSERT IGNORE INTO `langue` (`id`, `libelle`) VALUES (1,'xxxxxxxxxx')");
    const QByteArray truncated = "Warning (Code 1265): Data truncated for column 'libelle' at row 1\n";
    const QByteArray duplicate = "Warning (Code 1062): Duplicate entry '1' for key 'PRIMARY'\n";

    QTest::newRow("cut, changed and out of range")
        << echo("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */") + langue +
               truncated +
               echo("INSERT IGNORE INTO niveau (`id`, `libelle`) VALUES (2,'Sourire \xF0\x9F\x98\x80')") +
               "Warning (Code 1366): Incorrect string value: '\\xF0\\x9F\\x98\\x80' for column "
               "`bd_1`.`niveau`.`libelle` at row 1\n" +
               echo("insert ignore into `classe` (`id`, `effectif_max`) VALUES (3,1000)") +
               "Warning (Code 1264): Out of range value for column 'effectif_max' at row 1\n" + langue +
               "Warning (Code 1406): Data too long for column 'libelle' at row 1\n"
        << 4 << QStringList{"langue.libelle", "niveau.libelle", "classe.effectif_max"} << false;
    // A NULL stored as an empty text, a value the column's type cannot read; a 1292 on an expression
    // ends on the value and names no column.
    const QByteArray nullSection = echo("INSERT IGNORE INTO `section` (`id`, `libelle`) VALUES (94,NULL)") +
                                   "Warning (Code 1048): Column 'libelle' cannot be null\n";
    QTest::newRow("a NULL and values the server could not read")
        << nullSection +
               echo("INSERT IGNORE INTO `langue` (`id`, `code`, `libelle`, `adresse`) VALUES "
                    "(96,'AD','Adresse','pas une adresse')") +
               "Warning (Code 1292): Incorrect inet6 value: 'pas une adresse' for column "
               "`bd_1`.`langue`.`adresse` at row 1\n" +
               echo("INSERT IGNORE INTO classe (`id`, `libelle`, `effectif_max`) VALUES (97,'6e "
                    "A','40'+'abc')") +
               "Warning (Code 1292): Truncated incorrect DOUBLE value: 'abc'\n" + nullSection +
               "Warning (Code 1062): Duplicate entry '94' for key 'PRIMARY'\n"
        << 3 << QStringList{"section.libelle", "langue.adresse"} << true;
    // The row was not written: what the server would have cut does not matter.
    QTest::newRow("duplicate rows") << langue + truncated + duplicate + langue + duplicate << 0
                                    << QStringList() << false;
    QTest::newRow("other warnings and notes")
        << langue + "Warning (Code 1287): 'x' is deprecated and will be removed in a future release\n" +
               "Note (Code 1265): Data truncated for column 'libelle' at row 1\n"
        << 0 << QStringList() << false;
    // Only an INSERT names its table; MySQL's own client words 1366 without the database.
    QTest::newRow("a statement without a table")
        << echo("UPDATE `langue` SET `libelle` = 'Sourire \xF0\x9F\x98\x80'") +
               "Warning (Code 1366): Incorrect string value: '\\xF0\\x9F\\x98\\x80' for column 'libelle' at "
               "row 1\n"
        << 1 << QStringList{"libelle"} << false;
    QByteArray sixTables;
    for (const char* table : {"a", "b", "c", "a", "d", "e", "f"})
        sixTables += echo(QByteArray("INSERT IGNORE INTO `") + table + "` (`n`) VALUES ('x')") +
                     "Warning (Code 1265): Data truncated for column 'n' at row 1\n";
    QTest::newRow("more columns than named")
        << sixTables << 7 << QStringList{"a.n", "b.n", "c.n", "d.n", "e.n"} << true;
    // The kept start of a long statement names the table; a French server words its messages its way.
    QTest::newRow("a long statement, Windows line ends, French messages")
        << "--------------\r\nINSERT IGNORE INTO `parametres_values` (`valeur`) VALUES ('" +
               QByteArray(3 * ImportWarnings::KEPT_LINE_BYTES, 'x') + "')\r\n--------------\r\n\r\n" +
               "Warning (Code 1265): Donn\xC3\xA9"
               "es tronqu\xC3\xA9"
               "es pour la colonne 'valeur' "
               "\xC3\xA0 la ligne 1\r\n"
        << 1 << QStringList{"parametres_values.valeur"} << false;
}

void TestImportWarnings::read() {
    QFETCH(QByteArray, output);
    QFETCH(int, changed);
    QFETCH(QStringList, columns);
    QFETCH(bool, more);

    for (const qsizetype piece : {qsizetype(1), qsizetype(7), output.size()}) {
        ImportWarnings warnings;
        for (qsizetype from = 0; from < output.size(); from += piece)
            warnings.read(output.mid(from, piece));
        warnings.finish();
        QCOMPARE(warnings.changedValues(), changed);
        QCOMPARE(warnings.columns(), columns);
        QCOMPARE(warnings.moreColumns(), more);
    }
}

QTEST_GUILESS_MAIN(TestImportWarnings)
#include "tst_importwarnings.moc"
