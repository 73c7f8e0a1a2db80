#include "basedatagroups.h"
#include "insertfilter.h"

#include <QtTest>

namespace {

QStringList groupTables(const QStringList& labels) {
    QStringList tables;
    for (const BaseDataGroup& group : BASE_DATA_GROUPS) {
        if (labels.contains(group.label))
            tables << group.tables;
    }
    return tables;
}

} // namespace

class TestInsertFilter : public QObject {
    Q_OBJECT

private slots:
    void filter_data();
    void filter();
};

void TestInsertFilter::filter_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("expected");

    const QStringList classes{QStringLiteral("Classes")};
    const QStringList finances{QStringLiteral("Finances")};

    QTest::newRow("selected table rewritten")
        << "INSERT INTO `langue` (`id`, `nom`) VALUES (1,'a');" << classes
        << "INSERT IGNORE INTO `langue` (`id`, `nom`) VALUES (1,'a');\n";
    QTest::newRow("unselected table dropped")
        << "INSERT INTO `langue` (`id`, `nom`) VALUES (1,'a');" << finances << QString();
    QTest::newRow("case, blanks and semicolon in quotes")
        << "insert  into Langue values (2,'x;y');" << classes
        << "INSERT IGNORE INTO Langue values (2,'x;y');\n";
    QTest::newRow("escaped apostrophe keeps the quote open")
        << "INSERT INTO langue VALUES (3,'l\\'a;b');INSERT INTO frais VALUES (1);" << classes
        << "INSERT IGNORE INTO langue VALUES (3,'l\\'a;b');\n";
    QTest::newRow("escaped backslash closes before the quote")
        << "INSERT INTO langue VALUES ('a\\\\');INSERT INTO frais VALUES (1);" << finances
        << "INSERT IGNORE INTO frais VALUES (1);\n";
    QTest::newRow("doubled apostrophe")
        << "INSERT INTO langue VALUES (4,'it''s;ok');INSERT INTO frais VALUES (1);" << classes
        << "INSERT IGNORE INTO langue VALUES (4,'it''s;ok');\n";
    QTest::newRow("double quotes quote, apostrophe inside them does not")
        << "INSERT INTO langue VALUES (5,\"l'a;b\");INSERT INTO frais VALUES (1);" << classes
        << "INSERT IGNORE INTO langue VALUES (5,\"l'a;b\");\n";
    QTest::newRow("backtick does not quote") << "SELECT `a;b`;" << classes << "SELECT `a;\nb`;\n";
    QTest::newRow("backslash outside a quote is plain")
        << "SELECT 1\\;SELECT 2;" << classes << "SELECT 1\\;\nSELECT 2;\n";
    QTest::newRow("name compared whole, not as a prefix")
        << "INSERT INTO langue_old VALUES (1);INSERT INTO `classe` VALUES (1);" << classes
        << "INSERT IGNORE INTO `classe` VALUES (1);\n";
    QTest::newRow("other statements kept whatever the selection")
        << "SET NAMES utf8;/*!40101 SET @a=1 */;INSERT IGNORE INTO frais VALUES (1);REPLACE INTO frais "
           "VALUES "
           "(2);INSERT INTO`langue` VALUES (3);"
        << QStringList()
        << "SET NAMES utf8;\n/*!40101 SET @a=1 */;\nINSERT IGNORE INTO frais VALUES (1);\nREPLACE INTO frais "
           "VALUES (2);\nINSERT INTO`langue` VALUES (3);\n";
    QTest::newRow("line breaks and tabs in the head")
        << "\n\nINSERT\nINTO\t`langue`\tVALUES (1);\n"
        << classes << "INSERT IGNORE INTO `langue`\tVALUES (1);\n";
    QTest::newRow("no final semicolon") << "SET a=1;\n  INSERT INTO niveau VALUES (1)  \n"
                                        << classes << "SET a=1;\nINSERT IGNORE INTO niveau VALUES (1);\n";
    QTest::newRow("empty statements") << "SET a=1;;  ;\n;SET b=2;" << classes << "SET a=1;\nSET b=2;\n";
    QTest::newRow("blank input") << " \n\t" << classes << QString();
    QTest::newRow("empty input") << QString() << classes << QString();
    QTest::newRow("a dump of several groups")
        << "/*!40101 SET NAMES utf8 */;\n/*!40014 SET FOREIGN_KEY_CHECKS=0 */;\n"
           "INSERT INTO `langue` (`id`, `code`) VALUES (1,'FR');\n"
           "INSERT INTO `frais` (`id`, `libelle`) VALUES (1,'Frais d\\'examen; \"oral\"');\n"
           "INSERT INTO `parametres` (`id`, `nom`) VALUES (7,'VELDIN_TERMS');\n"
        << QStringList{QStringLiteral("Finances"), QStringLiteral("Paramètres")}
        << "/*!40101 SET NAMES utf8 */;\n/*!40014 SET FOREIGN_KEY_CHECKS=0 */;\n"
           "INSERT IGNORE INTO `frais` (`id`, `libelle`) VALUES (1,'Frais d\\'examen; \"oral\"');\n"
           "INSERT IGNORE INTO `parametres` (`id`, `nom`) VALUES (7,'VELDIN_TERMS');\n";
}

void TestInsertFilter::filter() {
    QFETCH(QString, sql);
    QFETCH(QStringList, groups);
    QFETCH(QString, expected);
    QCOMPARE(filterInsertStatements(sql, groupTables(groups)), expected);
}

QTEST_APPLESS_MAIN(TestInsertFilter)
#include "tst_insertfilter.moc"
