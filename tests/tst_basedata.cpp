/*
 * Drives the base-data export and import dialogs of the main window against live database servers,
 * then checks the message boxes they show, the files they write and the rows they leave behind.
 * initTestCase builds two school-year databases and one database without tables, seeds rows full
 * of quotes, semicolons and backslashes, and writes enciphered patch fixtures into a temporary
 * folder. init and cleanup reset the window fixture, select MySQL and point the destination at
 * that folder before each test. Each test first scripts the file and button answers, then triggers
 * an action through withDialog, whose body fills the dialog and clicks its button. compareBoxes
 * then matches the recorded boxes in order, with "..." standing for any text.
 */
#include "appsettings.h"
#include "basedatagroups.h"
#include "commandlines.h"
#include "constants.h"
#include "environmentoverride.h"
#include "exportbasedatadialog.h"
#ifdef Q_OS_UNIX
#include "filesizelimit.h"
#endif
#include "importbasedatadialog.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "scripteddialogs.h"
#include "silentserver.h"
#include "suitefixture.h"
#include "testservers.h"
#include "windowtestfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// Source and target school-year databases. initTestCase creates both from the creation script and
// cleanupTestCase drops them. exportThenImport copies base data from the first into the second.
const QString SOURCE = QStringLiteral("bdx13_2040_2041");
const QString TARGET = QStringLiteral("bdx13_2041_2042");
// A database without the base-data tables: the dump client fails on it.
const QString EMPTY = QStringLiteral("bdx13_empty");

// The window title of each dialog, as its boxes show it. Expected boxes are built from these
// titles, so a changed title fails every box comparison.
const QString EXPORT_TITLE = QStringLiteral("Xelo - Exporter les données de base");
const QString IMPORT_TITLE = QStringLiteral("Xelo - Importer les données de base");
// The confirmation text the import asks before running. %1 takes the target database name, filled
// in with arg() where each box is expected.
const QString IMPORT_QUESTION =
    QStringLiteral("Cette opération va insérer les données sélectionnées dans la base de données %1. Elle "
                   "échouera si des données similaires y existent déjà. Voulez-vous continuer ?");
// Stands for any text in an expected box.
const QString ANY = QStringLiteral("...");

// Concatenates the tables of each group in BASE_DATA_GROUPS order. If two groups share a table, it
// appears twice, because the lists are appended as they are.
QStringList allTables() {
    QStringList tables;
    for (const BaseDataGroup& group : BASE_DATA_GROUPS)
        tables << group.tables;
    return tables;
}

// Runs the statements through the suite fixture and returns the client's printed output. A failure
// is only logged, with the first 200 characters of the statement, so tests go on and fail on the
// comparison that reads the result.
QString sql(const QString& statement) {
    QString output, error;
    if (!SuiteFixture::runSql(statement.toUtf8(), &output, &error))
        qWarning().noquote() << "SQL failed:" << statement.left(200) << error;
    return output;
}

// A school-year database as the creation script makes it.
bool createYearDatabase(const QString& name, QString* error) {
    // DATABASE_SCRIPT is a path defined at build time. Every [DATABASE] marker in the script is
    // replaced by the name, so the script creates its tables in the new database.
    QFile script(QStringLiteral(DATABASE_SCRIPT));
    if (!script.open(QIODevice::ReadOnly)) {
        *error = script.errorString();
        return false;
    }
    // replace() changes every occurrence. The script text is read as UTF-8 before the name goes
    // in.
    const QString text = QString::fromUtf8(script.readAll()).replace(QStringLiteral("[DATABASE]"), name);
    QString output;
    // Drops and recreates the database in the same batch as the script. A database left by an
    // earlier run is therefore replaced and never mixed with new tables. The error text comes back
    // through the caller's pointer.
    return SuiteFixture::runSql(QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 CHARACTER SET "
                                               "utf8;\n%2")
                                    .arg(name, text)
                                    .toUtf8(),
                                &output, error);
}

// Foreign key checks are switched off at the head of the same batch. The DELETEs can then run in
// group order, whatever references one table has to another.
void clearBaseData(const QString& database) {
    QString statements = QStringLiteral("SET FOREIGN_KEY_CHECKS=0;");
    // Each base-data table of the given database is emptied. Tables outside the groups are left as
    // they are.
    for (const QString& table : allTables())
        statements += QStringLiteral("DELETE FROM %1.%2;").arg(database, table);
    sql(statements);
}

// Orders by the first two columns, so two databases holding the same rows print the same text. For
// example, where "nom <> 'x'" gives "SELECT * FROM db.parametres WHERE nom <> 'x' ORDER BY 1, 2;".
// An empty where adds no WHERE clause.
QString rows(const QString& database, const QString& table, const QString& where = QString()) {
    return sql(QStringLiteral("SELECT * FROM %1.%2 %3 ORDER BY 1, 2;")
                   .arg(database, table, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where));
}

// Writing fewer bytes than asked counts as a failure like a failed open. qFatal stops the whole
// run, because later rows would read a wrong fixture.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A missing or unreadable file reads as an empty array. Callers compare that like any other
// content.
QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parts between the ANY marks in order, the first at the start and the last at the end.
bool matches(const QString& shown, const QString& expected) {
    // Example: "a...b...c" splits into "a", "b" and "c". The shown text must start with "a", end
    // with "c", and hold "b" somewhere between them. An expected text without ANY must match
    // exactly.
    const QStringList parts = expected.split(ANY);
    if (parts.size() == 1)
        return shown == expected;
    // The leading part is checked at the very start and the trailing part at the very end before
    // any middle part is searched.
    if (!shown.startsWith(parts.first()) || !shown.endsWith(parts.last()))
        return false;
    // The search begins just past the leading part. Each middle part must then be found after the
    // end of the one before it, so middle parts keep their order.
    qsizetype from = parts.first().size();
    for (qsizetype i = 1; i < parts.size() - 1; ++i) {
        from = shown.indexOf(parts[i], from);
        if (from < 0)
            return false;
        from += parts[i].size();
    }
    // The last middle part must end where the trailing part may begin, so neither overlaps. For
    // example, shown "a" fails against "a...a": from is 1, but 1 - 1 leaves 0.
    return from <= shown.size() - parts.last().size();
}

// A database holding a copy of last year's "Classes" tables and their rows.
void copyClasses(const QString& name, const QString& characterSet) {
    // Backquotes let the name hold blanks, dashes and leading options, as
    // exportNamesNeverReadAsOptions needs. Group 0 is taken as the Classes tables.
    QString statements = QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1`;").arg(name);
    for (const QString& table : BASE_DATA_GROUPS[0].tables) {
        // Each table is created LIKE its SOURCE counterpart, converted to the given character set,
        // then filled with SOURCE's rows. The copy holds last year's rows, including the seeded
        // langue row.
        statements +=
            QStringLiteral("CREATE TABLE `%1`.%2 LIKE %3.%2; ALTER TABLE `%1`.%2 CONVERT TO CHARACTER "
                           "SET %4; INSERT INTO `%1`.%2 SELECT * FROM %3.%2;")
                .arg(name, table, SOURCE, characterSet);
    }
    sql(statements);
}

// Sets the whole selection at once. Items whose text is in labels are checked and every other item
// is unchecked, so earlier ticks never remain.
void tickGroups(QListWidget* list, const QStringList& labels) {
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(labels.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// Lets CommandLine values be a column of commandLines_data.
Q_DECLARE_METATYPE(CommandLine)

class TestBaseData : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Each _data slot adds rows that QtTest feeds one at a time to the slot of the same name,
    // through QFETCH.
    void commandLines_data();
    void commandLines();
    void groupList_data();
    void groupList();
    void exportThenImport();
    void packetLimit_data();
    void packetLimit();
    void failures_data();
    void failures();
    void exportNamesNeverReadAsOptions_data();
    void exportNamesNeverReadAsOptions();
    void emojiRoundTrip();
    void floodedClientWordsCut_data();
    void floodedClientWordsCut();
#ifdef Q_OS_UNIX
    void importScriptNotWritten();
#endif
    void importReportsChangedValues_data();
    void importReportsChangedValues();

private:
    // Chooses the server settings for the next action. Kinds other than postgres start from the
    // MySQL server and change one setting.
    void useServer(const QString& kind);
    // Triggers the action and runs the body on the dialog it opens, then closes it; false when none opened.
    bool withDialog(QAction* action, const std::function<void(QDialog*)>& body);
    // Looks up the main window's action by object name. Null when no action has that name.
    QAction* action(const QString& name) const;
    // Compares the boxes recorded by the scripted dialogs with the expected ones, in order, using
    // matches().
    void compareBoxes(const QStringList& expected) const;
    // Gives the path of a name inside the fixtures folder. The file need not exist.
    QString fixture(const QString& name) const;
    // The Classes group exported from one database into the file chosen, then imported into another,
    // through the two dialogs.
    void carryClasses(const QString& from, const QString& to, const QString& chosen);

    // Holds the patch fixtures, exports and other written files. It is made with the test object
    // and removed with it, so the fixtures written in initTestCase last for every test.
    QTemporaryDir m_fixtures;
    // Main window under test with its scripted dialogs and scratch area. init and cleanup call its
    // own init and cleanup around each test.
    WindowTestFixture m_app;
    // A server that accepts connections but never answers. It is made only for the silent failure
    // row and reset in cleanup.
    std::optional<SilentServer> m_silent;
};

void TestBaseData::initTestCase() {
    XELO_REQUIRE_SERVERS();
    QString error;
    // Both year databases are built from the creation script. EMPTY gets no tables, so a dump from
    // it fails.
    QVERIFY2(createYearDatabase(SOURCE, &error), qPrintable(error));
    QVERIFY2(createYearDatabase(TARGET, &error), qPrintable(error));
    sql(QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1;").arg(EMPTY));
    // Rows of last year's own, with the quotes, semicolons and backslashes that the cutting must survive.
    sql(QStringLiteral(
            "INSERT INTO %1.langue (id, code, libelle) VALUES (3, 'DE', 'L''allemand; \"ancien\" \\\\ "
            "nouveau');"
            "INSERT INTO %1.frais (id, libelle, obligatoire) VALUES (4, 'Frais d''examen', 0);"
            "INSERT INTO %1.parametres (id, nom, valeur) VALUES (7, 'VELDIN_CHIEF_SIGNATURE', 'x'), "
            "(8, 'VELDIN_MOTTO', 'Travail; \"Discipline\"');")
            .arg(SOURCE));

    // plain.sql is the scratch plaintext that patch() rewrites for each fixture. failures later
    // points PATH or TMPDIR at it as a plain file.
    const QString plain = fixture(QStringLiteral("plain.sql"));
    // Writes the content to plain.sql, then enciphers it into the named fixture. The passphrase
    // defaults to CRYPTO_PASSPHRASE.
    const auto patch = [&](const QString& name, const QByteArray& content,
                           const QString& passphrase = CRYPTO_PASSPHRASE) {
        writeFile(plain, content);
        encryptFile(plain, fixture(name), passphrase);
    };
    const QByteArray good = "INSERT INTO `langue` (`id`, `code`, `libelle`) VALUES (50,'GD','Good');\n";
    patch(QStringLiteral("good.patch"), good);
    // Same content under another passphrase. The import must fail to decipher it and report the
    // file as damaged or invalid.
    patch(QStringLiteral("otherkey.patch"), good, QStringLiteral("another passphrase"));
    // Holds only a frais row. When just Classes is selected, the import finds nothing in it to
    // take.
    patch(QStringLiteral("frais.patch"), "INSERT INTO `frais` (`id`, `libelle`) VALUES (60,'F');\n");
    patch(QStringLiteral("halfway.patch"),
          "INSERT INTO `langue` (`id`, `code`, `libelle`) VALUES (60,'HW','Half');\n"
          "INSERT INTO `langue` (`id`, `nope`) VALUES (61,'x');\n"
          "INSERT INTO `langue` (`id`, `code`, `libelle`) VALUES (62,'NO','Never');\n");
    // Same statement left unenciphered, for the row that checks a plain file is refused.
    writeFile(fixture(QStringLiteral("plain.patch")), good);
}

void TestBaseData::cleanupTestCase() {
    // Drops only the three databases from initTestCase. Tests that make their own databases drop
    // them themselves.
    sql(QStringLiteral("DROP DATABASE IF EXISTS %1; DROP DATABASE IF EXISTS %2; DROP DATABASE IF EXISTS %3;")
            .arg(SOURCE, TARGET, EMPTY));
}

void TestBaseData::init() {
    // Every test starts with a fresh window fixture on the MySQL server. Exports default to the
    // fixtures folder.
    m_app.init();
    useServer(QStringLiteral("mysql"));
    AppSettings::setDestination(m_fixtures.path());
}

void TestBaseData::cleanup() {
    // The silent server is discarded after the window fixture is cleaned up. The next test then
    // starts without it.
    m_app.cleanup();
    m_silent.reset();
}

void TestBaseData::useServer(const QString& kind) {
    // Index 1 is the PostgreSQL server and 0 the MySQL one. Every kind but postgres therefore
    // begins from the MySQL settings.
    TestServers::useServer(kind == QLatin1String("postgres") ? 1 : 0);
    // Nothing listens on port 1: the server's database list comes back empty.
    if (kind == QLatin1String("closed"))
        AppSettings::setPort(1);
    // A blank password leaves the settings incomplete. The failures rows expect the settings
    // warning then, and no dialog opening.
    if (kind == QLatin1String("incomplete"))
        AppSettings::setPassword(QString());
    // m_silent must already hold a server here. failures emplaces it before asking for this kind.
    if (kind == QLatin1String("silent"))
        AppSettings::setPort(m_silent->port());
}

// opened is captured by reference, so the timer's lambda reports back through it.
bool TestBaseData::withDialog(QAction* action, const std::function<void(QDialog*)>& body) {
    bool opened = false;
    // The timer is queued before the trigger. It fires in whichever event loop runs next: the
    // dialog's own, if the action runs one, or the processEvents call below.
    QTimer::singleShot(0, m_app.window(), [&] {
        // The first QDialog child of the window is taken as the dialog the action opened.
        auto* dialog = m_app.window()->findChild<QDialog*>();
        if (!dialog)
            return;
        opened = true;
        body(dialog);
        // Rejecting ends the dialog after the body's checks, so trigger() can return.
        dialog->reject();
    });
    action->trigger();
    // When no dialog ran an event loop, this lets the queued timer fire now. It finds no dialog,
    // and opened stays false.
    QCoreApplication::processEvents();
    return opened;
}

QAction* TestBaseData::action(const QString& name) const {
    return m_app.window()->findChild<QAction*>(name);
}

void TestBaseData::compareBoxes(const QStringList& expected) const {
    // The boxes are recorded by the scripted dialogs since the last clear(), in the order they
    // were shown.
    const QStringList shown = m_app.dialogs().boxes();
    // Counts are compared first, so a missing or extra box fails before any text is matched.
    QCOMPARE(shown.size(), expected.size());
    // On failure, the message shows the box that appeared and the pattern it was expected to
    // match.
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(matches(shown[i], expected[i]), qPrintable(shown[i] + "\n  expected: " + expected[i]));
}

QString TestBaseData::fixture(const QString& name) const {
    return m_fixtures.filePath(name);
}

void TestBaseData::commandLines_data() {
    QTest::addColumn<CommandLine>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");

    // The expected lines use the client names as platform::executableName returns them on this
    // platform.
    const QString mysqldump = platform::executableName(QStringLiteral("mysqldump"));
    const QString mysql = platform::executableName(QStringLiteral("mysql"));
    // Arguments as the dump process receives them, in order. The password, quote and all, is one
    // argument glued to -p. The list ends with --skip-set-charset, which the shown text leaves
    // out.
    const QStringList dumpOptions{QStringLiteral("--default-character-set=utf8mb4"),
                                  QStringLiteral("-u"),
                                  QStringLiteral("root"),
                                  QStringLiteral("-ps3cr\"t"),
                                  QStringLiteral("-h"),
                                  QStringLiteral("127.0.0.1"),
                                  QStringLiteral("-P"),
                                  QStringLiteral("3306"),
                                  QStringLiteral("--no-create-info"),
                                  QStringLiteral("--complete-insert"),
                                  QStringLiteral("--skip-extended-insert"),
                                  QStringLiteral("--skip-triggers"),
                                  QStringLiteral("--skip-add-locks"),
                                  QStringLiteral("--skip-comments"),
                                  QStringLiteral("--skip-set-charset")};
    // In the shown text, only the program path is quoted. The password's quote appears as it is.
    const QString dumpText =
        QLatin1Char('"') + mysqldump +
        QStringLiteral("\" --default-character-set=utf8mb4 -u root -ps3cr\"t -h 127.0.0.1 -P "
                       "3306 --no-create-info --complete-insert --skip-extended-insert "
                       "--skip-triggers --skip-add-locks --skip-comments");

    // The names are shown where they always were and passed after the options.
    QTest::newRow("dump without condition")
        << dataDumpCommandLine(
               QStringLiteral("127.0.0.1"), 3306, QStringLiteral("s3cr\"t"), QStringLiteral("bd_2017_2018"),
               {QStringLiteral("langue"), QStringLiteral("section")}, QString(), QStringLiteral("utf8mb4"))
        << dumpText + QStringLiteral(" bd_2017_2018 langue section")
        << dumpOptions + QStringList{QStringLiteral("--"), QStringLiteral("bd_2017_2018"),
                                     QStringLiteral("langue"), QStringLiteral("section")};
    // The parametres condition. It goes to the dump as a single --where= argument and is shown
    // inside double quotes.
    const QString where = QStringLiteral("`nom` NOT LIKE '%CHIEF%' AND `nom` <> 'VELDIN_SCHOOL_NAME_EN'");
    // With a condition, the shown text puts it before the database. The arguments give it as an
    // option ahead of "--", so the names after it are never read as options.
    QTest::newRow("dump with condition")
        << dataDumpCommandLine(QStringLiteral("127.0.0.1"), 3306, QStringLiteral("s3cr\"t"),
                               QStringLiteral("bd_2017_2018"), {QStringLiteral("parametres")}, where,
                               QStringLiteral("utf8mb4"))
        << dumpText + QStringLiteral(" --where=\"") + where + QStringLiteral("\" bd_2017_2018 parametres")
        << dumpOptions + QStringList{QStringLiteral("--where=") + where, QStringLiteral("--"),
                                     QStringLiteral("bd_2017_2018"), QStringLiteral("parametres")};
    // A blank password is shown as -p and passed as --password=: a bare -p would ask for one.
    QTest::newRow("import run, older server, blank password")
        << importRunCommandLine(QStringLiteral("10.0.0.5"), 3307, QString(), QStringLiteral("bd_2018_2019"),
                                QStringLiteral("utf8"))
        << QLatin1Char('"') + mysql +
               QStringLiteral("\" --default-character-set=utf8 -u root -p -h 10.0.0.5 -P 3307 "
                              "--database=bd_2018_2019 --show-warnings --verbose")
        << QStringList{QStringLiteral("--connect-timeout=10"),
                       QStringLiteral("--default-character-set=utf8"),
                       QStringLiteral("-u"),
                       QStringLiteral("root"),
                       QStringLiteral("--password="),
                       QStringLiteral("-h"),
                       QStringLiteral("10.0.0.5"),
                       QStringLiteral("-P"),
                       QStringLiteral("3307"),
                       QStringLiteral("--database=bd_2018_2019"),
                       QStringLiteral("--show-warnings"),
                       QStringLiteral("--verbose")};
}

// Checks both forms, because they differ. The shown text quotes the program and omits options such
// as the connect timeout and --skip-set-charset. The arguments put "--" before the names and spell
// a blank password as --password=.
void TestBaseData::commandLines() {
    QFETCH(CommandLine, command);
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QCOMPARE(command.text(), text);
    QCOMPARE(command.arguments(), arguments);
}

void TestBaseData::groupList_data() {
    QTest::addColumn<bool>("importDialog");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("selectAllChecked");
    QTest::addColumn<QStringList>("tables");

    const QStringList all = allTables();
    // The full list minus the tables of group 1, which this expects to be the group labelled
    // Finances. removeOne drops one occurrence of each.
    QStringList withoutFinances = all;
    for (const QString& table : BASE_DATA_GROUPS[1].tables)
        withoutFinances.removeOne(table);
    // Tables come back in list order, not tick order. Classes' tables come before Examens' even
    // when Examens is ticked first.
    const QStringList examensThenClasses{QStringLiteral("langue"),        QStringLiteral("section"),
                                         QStringLiteral("niveau"),        QStringLiteral("classe"),
                                         QStringLiteral("examens"),       QStringLiteral("series"),
                                         QStringLiteral("examens_series")};

    // A step names a group to toggle, "all" clicks the select-all box, "partial" puts the first group in the
    // partially checked state.
    for (const bool importDialog : {false, true}) {
        // The same six rows run against each dialog, named by dialog, since both lists must behave
        // alike.
        const char* dialog = importDialog ? "import" : "export";
        // As opened, every group is ticked and select-all is checked.
        QTest::addRow("%s: as opened", dialog) << importDialog << QStringList() << true << all;
        QTest::addRow("%s: select all off", dialog)
            << importDialog << QStringList{QStringLiteral("all")} << false << QStringList();
        QTest::addRow("%s: select all off and on", dialog)
            << importDialog << QStringList{QStringLiteral("all"), QStringLiteral("all")} << true << all;
        // Unticking one group keeps select-all checked. selectAllChecked is true in this row, so
        // the box does not follow a partial selection.
        QTest::addRow("%s: one group unticked", dialog)
            << importDialog << QStringList{QStringLiteral("Finances")} << true << withoutFinances;
        QTest::addRow("%s: ticked out of order", dialog)
            << importDialog
            << QStringList{QStringLiteral("all"), QStringLiteral("Examens"), QStringLiteral("Classes")}
            << false << examensThenClasses;
        // A partially checked first group with every other group unticked selects no table and
        // leaves select-all unchecked.
        QTest::addRow("%s: partially checked counts as unticked", dialog)
            << importDialog << QStringList{QStringLiteral("all"), QStringLiteral("partial")} << false
            << QStringList();
    }
}

void TestBaseData::groupList() {
    QFETCH(bool, importDialog);
    QFETCH(QStringList, steps);
    QFETCH(bool, selectAllChecked);
    QFETCH(QStringList, tables);

    // The dialog is owned here and never shown. Its widgets are read and changed directly, without
    // the main window.
    std::unique_ptr<QDialog> dialog(importDialog ? static_cast<QDialog*>(new ImportBaseDataDialog)
                                                 : new ExportBaseDataDialog);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lwTables"));
    auto* selectAll = dialog->findChild<QCheckBox*>(QStringLiteral("cbSelectAllTables"));
    QVERIFY(list && selectAll);
    QStringList labels;
    for (int i = 0; i < list->count(); ++i)
        labels << list->item(i)->text();
    // Fixes the labels and their order. Every expected table list in the data rows depends on this
    // order.
    QCOMPARE(labels, QStringList({"Classes", "Finances", "Enseignement", "Dépenses", "Contacts du personnels",
                                  "Paramètres", "Examens"}));

    // Applies the steps in order. A group name flips its item between checked and unchecked, so
    // naming it twice restores it.
    for (const QString& step : steps) {
        if (step == QLatin1String("all")) {
            selectAll->click();
        } else if (step == QLatin1String("partial")) {
            list->item(0)->setCheckState(Qt::PartiallyChecked);
        } else {
            // value(0) gives null when no item has that text. The data rows name only labels
            // checked above.
            QListWidgetItem* item = list->findItems(step, Qt::MatchExactly).value(0);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    }
    QCOMPARE(selectAll->isChecked(), selectAllChecked);
    // selectedTables returns the tables of the fully checked groups, in list order.
    QCOMPARE(baseDataGroupList::selectedTables(list), tables);
}

// Last year's Classes, Finances and Paramètres exported; Classes and Paramètres imported, twice.
void TestBaseData::exportThenImport() {
    // TARGET is emptied first, so the table comparisons below see only imported rows.
    clearBaseData(TARGET);
    const QString chosen = fixture(QStringLiteral("groups"));
    // The export is expected at the chosen path plus .patch. A stale file there must be replaced,
    // while the bare chosen path stays absent.
    const QString patchPath = chosen + QStringLiteral(".patch");
    writeFile(patchPath, "an older export");

    // The scripted save dialog answers the chosen path without extension.
    m_app.dialogs().answerFiles({chosen});
    QVERIFY(withDialog(action(QStringLiteral("actionExporterDonneesBase")), [&](QDialog* dialog) {
        auto* databases = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase"));
        databases->setCurrentIndex(databases->findText(SOURCE));
        tickGroups(dialog->findChild<QListWidget*>(QStringLiteral("lwTables")),
                   {QStringLiteral("Classes"), QStringLiteral("Finances"), QStringLiteral("Paramètres")});
        dialog->findChild<QPushButton*>(QStringLiteral("pbnExporter"))->click();
    }));
    // A successful export shows exactly the save dialog and then the success box, with no warning
    // between them.
    compareBoxes({box(QStringLiteral("file"), QStringLiteral("Exporter"), QString()),
                  box(QStringLiteral("information"), EXPORT_TITLE,
                      QStringLiteral("Exportation effectuée avec succès."))});
    // The save dialog must open in save mode with the patch filter.
    QCOMPARE(m_app.dialogs().fileRequests().value(0).acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(m_app.dialogs().fileRequests().value(0).filter, QStringLiteral("PATCH File (*.patch)"));
    QVERIFY(!QFileInfo::exists(chosen));
    QVERIFY(fileContent(patchPath) != "an older export");
    // The scratch area must hold nothing once the export is done.
    QCOMPARE(m_app.scratch().entries(), QStringList());

    const QStringList imported{QStringLiteral("langue"), QStringLiteral("section"), QStringLiteral("niveau"),
                               QStringLiteral("classe"), QStringLiteral("parametres_values")};
    // The parametres rows the export carries: any name containing CHIEF, and one named setting,
    // are left out.
    const QString carried = QStringLiteral("nom NOT LIKE '%CHIEF%' AND nom <> 'VELDIN_SCHOOL_NAME_EN'");
    // The seeded CHIEF row makes the filter exclude something. The parametres comparison below
    // would otherwise hold trivially.
    QVERIFY(rows(SOURCE, QStringLiteral("parametres")) !=
            rows(SOURCE, QStringLiteral("parametres"), carried));

    // The same file is imported twice. The second pass must also succeed and leave the same rows,
    // so rows already in the target do not fail the import.
    for (int pass = 0; pass < 2; ++pass) {
        // Clearing the recorded boxes makes compareBoxes see only this pass.
        m_app.dialogs().clear();
        m_app.dialogs().answerFiles({patchPath});
        m_app.dialogs().answerButton(QMessageBox::Yes);
        QVERIFY(withDialog(action(QStringLiteral("actionImporterDonneesBase")), [&](QDialog* dialog) {
            auto* databases = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase"));
            databases->setCurrentIndex(databases->findText(TARGET));
            dialog->findChild<QPushButton*>(QStringLiteral("pbnParcourir"))->click();
            // Browsing copies the scripted open answer into the file field.
            QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("txtFile"))->text(), patchPath);
            tickGroups(dialog->findChild<QListWidget*>(QStringLiteral("lwTables")),
                       {QStringLiteral("Classes"), QStringLiteral("Paramètres")});
            dialog->findChild<QPushButton*>(QStringLiteral("pbnImporter"))->click();
        }));
        compareBoxes({box(QStringLiteral("file"), QStringLiteral("Ouvrir"), QString()),
                      box(QStringLiteral("question"), IMPORT_TITLE, IMPORT_QUESTION.arg(TARGET)),
                      box(QStringLiteral("information"), IMPORT_TITLE,
                          QStringLiteral("Importation effectuée avec succès."))});
        QCOMPARE(m_app.scratch().entries(), QStringList());

        // Tables of the two ticked groups match the source row for row. parametres matches only
        // its carried rows. Finances was exported but not ticked, so its tables, like all others,
        // stay empty.
        for (const QString& table : allTables()) {
            if (imported.contains(table))
                QCOMPARE(rows(TARGET, table), rows(SOURCE, table));
            else if (table == QLatin1String("parametres"))
                QCOMPARE(rows(TARGET, table), rows(SOURCE, table, carried));
            else
                QCOMPARE(rows(TARGET, table), QString());
        }
        // The seeded quote, semicolon and backslashes reach the target as the client prints them
        // at the source. The cutting of the script into statements did not split or alter that
        // value.
        QVERIFY(rows(TARGET, QStringLiteral("langue"))
                    .contains(QStringLiteral("L'allemand; \"ancien\" \\\\ nouveau")));
    }
}

// The import may raise the server's packet limit to 64 MiB, never lower it: a server set higher keeps
// restoring its large rows.
void TestBaseData::packetLimit_data() {
    // before is the global limit set ahead of the import and after the limit expected once it is
    // done, both as the client prints them.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // 1073741824 is 1 GiB, above 64 MiB, so it is kept. 16777216 is 16 MiB, so it is raised to
    // 67108864, which is 64 MiB.
    QTest::newRow("higher kept") << QStringLiteral("1073741824") << QStringLiteral("1073741824");
    QTest::newRow("lower raised") << QStringLiteral("16777216") << QStringLiteral("67108864");
}

void TestBaseData::packetLimit() {
    QFETCH(QString, before);
    QFETCH(QString, after);

    const QString limit = QStringLiteral("SELECT @@GLOBAL.max_allowed_packet;");
    // The server's own limit is read before any change. It must print something, or the scope
    // guard could not put it back.
    const QString original = sql(limit).trimmed();
    QVERIFY(!original.isEmpty());
    // The limit is global and outlasts this test, so the guard restores it however the test ends,
    // failed comparisons included.
    const auto restore =
        qScopeGuard([&] { sql(QStringLiteral("SET GLOBAL max_allowed_packet = %1;").arg(original)); });
    sql(QStringLiteral("SET GLOBAL max_allowed_packet = %1;").arg(before));
    // Confirms the server took the starting value, so a change seen at the end comes from the
    // import.
    QCOMPARE(sql(limit).trimmed(), before);

    clearBaseData(TARGET);
    // good.patch holds one langue row with code GD. It must be imported whichever limit the server
    // had.
    m_app.dialogs().answerFiles({fixture(QStringLiteral("good.patch"))});
    m_app.dialogs().answerButton(QMessageBox::Yes);
    QVERIFY(withDialog(action(QStringLiteral("actionImporterDonneesBase")), [&](QDialog* dialog) {
        auto* databases = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase"));
        databases->setCurrentIndex(databases->findText(TARGET));
        dialog->findChild<QPushButton*>(QStringLiteral("pbnParcourir"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("pbnImporter"))->click();
    }));
    compareBoxes({box(QStringLiteral("file"), QStringLiteral("Ouvrir"), QString()),
                  box(QStringLiteral("question"), IMPORT_TITLE, IMPORT_QUESTION.arg(TARGET)),
                  box(QStringLiteral("information"), IMPORT_TITLE,
                      QStringLiteral("Importation effectuée avec succès."))});
    QCOMPARE(sql(QStringLiteral("SELECT code FROM %1.langue;").arg(TARGET)), QStringLiteral("GD\n"));
    // After the import, a higher limit is unchanged and a lower one reads 64 MiB.
    QCOMPARE(sql(limit).trimmed(), after);
}

void TestBaseData::failures_data() {
    QTest::addColumn<bool>("importDialog");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("groups");
    // Export: the save answer, in the fixtures folder; import: the browse answer, or nothing.
    QTest::addColumn<QString>("file");
    // The button answered to the import question. 0 means no answer is scripted.
    QTest::addColumn<int>("answer");
    // An environment variable pointed at a plain file while the button is clicked: no program is found
    // in it and no folder can be made in it.
    QTest::addColumn<QByteArray>("missing");
    // The boxes expected in order. "%1" in them stands for the fixtures folder with a trailing
    // separator.
    QTest::addColumn<QStringList>("expected");
    // Codes of the target's langue rows afterwards.
    QTest::addColumn<QString>("langue");

    // "*" leaves the groups as the dialog opens them.
    const QStringList all{QStringLiteral("*")};
    // An empty list unticks every group, for the rows that expect the no-selection warning.
    const QStringList none;
    const QString file = QStringLiteral("file");
    const QString question = box(QStringLiteral("question"), IMPORT_TITLE, IMPORT_QUESTION.arg(TARGET));
    const QString open = box(file, QStringLiteral("Ouvrir"), QString());
    const QString save = box(file, QStringLiteral("Exporter"), QString());
    const auto exportBox = [](const QString& kind, const QString& text) {
        return box(kind, EXPORT_TITLE, text);
    };
    const auto importBox = [](const QString& kind, const QString& text) {
        return box(kind, IMPORT_TITLE, text);
    };
    const QString warning = QStringLiteral("warning");
    const QString critical = QStringLiteral("critical");
    const QString mysqlOnly = QStringLiteral("Cette fonctionnalité n'est disponible que pour MySQL.");
    const QString notConfigured = box(warning, QStringLiteral("Xelo - Erreur"),
                                      QStringLiteral("Vous devez d'abord définir les paramètres."));
    const QString exportFailed =
        QStringLiteral("Une erreur est survenue lors de l'exportation des données :\n");
    const QString importFailed =
        QStringLiteral("Une erreur est survenue lors de l'importation des données :\n");
    // The rest of this message comes from the system, so it is matched as any text.
    const QString noTempDir = QStringLiteral("Impossible de créer un dossier temporaire : ") + ANY;
    // The listing on port 1 says so as the dialog opens.
    const QString unlisted =
        QStringLiteral("Impossible d'obtenir la liste des bases de données du serveur ") + ANY +
        QStringLiteral(" (port 1).\nCause : ") + ANY;
    // Scripted answers stored as int in the data, cast back to a button in failures.
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;

    // Incomplete settings show the settings warning on the action itself. No dialog opens and
    // nothing else is shown.
    QTest::newRow("export: settings incomplete") << false << "incomplete" << SOURCE << all << QString() << 0
                                                 << QByteArray() << QStringList{notConfigured} << QString();
    // For PostgreSQL, the database combo stays empty and the click shows the MySQL-only warning.
    QTest::newRow("export: PostgreSQL")
        << false << "postgres" << QString() << all << QString() << 0 << QByteArray()
        << QStringList{exportBox(warning, mysqlOnly)} << QString();
    QTest::newRow("export: no group")
        << false << "mysql" << SOURCE << none << QString() << 0 << QByteArray()
        << QStringList{exportBox(warning,
                                 QStringLiteral("Veuillez sélectionner au moins une donnée à exporter."))}
        << QString();
    // Port 1 lists no database, so the combo stays empty. The listing box shown at opening comes
    // before the click's warning.
    QTest::newRow("export: no database")
        << false << "closed" << QString() << all << QString() << 0 << QByteArray()
        << QStringList{exportBox(warning, unlisted),
                       exportBox(warning,
                                 QStringLiteral("Veuillez sélectionner une base de données source."))}
        << QString();
    // A file box is expected but file is empty, so the save dialog is cancelled. Nothing else is
    // shown and nothing is written.
    QTest::newRow("export: save cancelled") << false << "mysql" << SOURCE << all << QString() << 0
                                            << QByteArray() << QStringList{save} << QString();
    // existing.patch already holds an earlier export. failures checks that a failed export leaves
    // its content untouched.
    QTest::newRow("export: dump client fails")
        << false << "mysql" << EMPTY << all << "existing.patch" << 0 << QByteArray()
        << QStringList{save, exportBox(critical, exportFailed + QStringLiteral("mysqldump: ") + ANY)}
        << QString();
    // PATH is pointed at a plain file, so no dump client can be found. The error text is matched
    // as any text.
    QTest::newRow("export: dump client missing")
        << false << "mysql" << SOURCE << all << "existing.patch" << 0 << QByteArray("PATH")
        << QStringList{save, exportBox(critical, exportFailed + ANY)} << QString();
    // mysqldump takes no connect timeout: the export checks that the server speaks first.
    QTest::newRow("export: server takes the connection and never answers")
        << false << "silent" << SOURCE << all << "existing.patch" << 0 << QByteArray()
        << QStringList{save,
                       exportBox(critical, exportFailed + QStringLiteral("Le serveur ") + ANY +
                                               QStringLiteral(" accepte la connexion mais ne répond pas."))}
        << QString();
    // The chosen file sits in a folder that does not exist. The export must report it and must not
    // create the folder, as failures checks at the end.
    QTest::newRow("export: folder of the file missing")
        << false << "mysql" << SOURCE << all << "missing/new.patch" << 0 << QByteArray()
        << QStringList{save,
                       exportBox(critical, exportFailed +
                                               QStringLiteral("Impossible d'écrire le fichier %1missing/"
                                                              "new.patch : le dossier %1missing ne peut pas "
                                                              "recevoir le fichier (le fichier ou le dossier "
                                                              "est introuvable)"))}
        << QString();
    // TMPDIR is pointed at a plain file, so no temporary folder can be made in it.
    QTest::newRow("export: no temporary folder")
        << false << "mysql" << SOURCE << all << "existing.patch" << 0 << QByteArray("TMPDIR")
        << QStringList{save, exportBox(critical, noTempDir)} << QString();

    QTest::newRow("import: settings incomplete") << true << "incomplete" << TARGET << all << QString() << 0
                                                 << QByteArray() << QStringList{notConfigured} << QString();
    QTest::newRow("import: PostgreSQL")
        << true << "postgres" << QString() << all << QString() << 0 << QByteArray()
        << QStringList{importBox(warning, mysqlOnly)} << QString();
    // The browse still runs before the missing target database is reported.
    QTest::newRow("import: no database")
        << true << "closed" << QString() << all << "good.patch" << 0 << QByteArray()
        << QStringList{importBox(warning, unlisted), open,
                       importBox(warning,
                                 QStringLiteral("Veuillez sélectionner une base de données destination."))}
        << QString();
    const QString noFile = importBox(warning, QStringLiteral("Veuillez sélectionner un fichier à importer."));
    // With no file given, the browse button is not clicked. The import stops at the missing-file
    // warning with no open dialog.
    QTest::newRow("import: no file") << true << "mysql" << TARGET << all << QString() << 0 << QByteArray()
                                     << QStringList{noFile} << QString();
    // gone.patch does not exist. After browsing to it, the import still reports that no file is
    // selected.
    QTest::newRow("import: file gone") << true << "mysql" << TARGET << all << "gone.patch" << 0
                                       << QByteArray() << QStringList{open, noFile} << QString();
    // A name not ending in .patch brings its own invalid-file box. The missing-file warning
    // follows it.
    QTest::newRow("import: not a patch name")
        << true << "mysql" << TARGET << all << "good.sql" << 0 << QByteArray()
        << QStringList{open,
                       box(warning, QStringLiteral("Invalid file."),
                           QStringLiteral("The file must be a valid patch file.")),
                       noFile}
        << QString();
    QTest::newRow("import: no group")
        << true << "mysql" << TARGET << none << "good.patch" << 0 << QByteArray()
        << QStringList{open, importBox(warning, QStringLiteral(
                                                    "Veuillez sélectionner au moins une donnée à importer."))}
        << QString();
    // Answering No ends the import after the question. No rows reach the target.
    QTest::newRow("import: answered no") << true << "mysql" << TARGET << all << "good.patch" << no
                                         << QByteArray() << QStringList{open, question} << QString();
    // %1 is filled with the fixture name before the row is added. The fixtures folder then goes in
    // front of that name in failures.
    const QString undecipherable =
        QStringLiteral("Impossible de déchiffrer le fichier %1 : il est endommagé ou ce "
                       "n'est pas un fichier de données de base valide.");
    QTest::newRow("import: file not enciphered")
        << true << "mysql" << TARGET << all << "plain.patch" << yes << QByteArray()
        << QStringList{open, question,
                       importBox(critical, undecipherable.arg(QStringLiteral("%1plain.patch")))}
        << QString();
    // A folder named like a patch file is made in the fixtures folder when the data is built, so
    // browsing can choose it.
    QDir().mkpath(fixture(QStringLiteral("folder.patch")));
    QTest::newRow("import: a folder chosen")
        << true << "mysql" << TARGET << all << "folder.patch" << yes << QByteArray()
        << QStringList{open, question,
                       importBox(critical,
                                 QStringLiteral("Impossible de lire le fichier %1folder.patch : c'est un "
                                                "dossier et non un fichier."))}
        << QString();
    QTest::newRow("import: another passphrase")
        << true << "mysql" << TARGET << all << "otherkey.patch" << yes << QByteArray()
        << QStringList{open, question,
                       importBox(critical, undecipherable.arg(QStringLiteral("%1otherkey.patch")))}
        << QString();
    // Only Classes is ticked, while the file holds only frais, so the import finds nothing to
    // insert.
    QTest::newRow("import: nothing selected in the file")
        << true << "mysql" << TARGET << QStringList{QStringLiteral("Classes")} << "frais.patch" << yes
        << QByteArray()
        << QStringList{open, question,
                       importBox(warning, QStringLiteral("Aucune donnée correspondant à la sélection n'a été "
                                                         "trouvée dans le fichier."))}
        << QString();
    // The question is answered Yes before TMPDIR blocks the temporary folder.
    QTest::newRow("import: no temporary folder")
        << true << "mysql" << TARGET << all << "good.patch" << yes << QByteArray("TMPDIR")
        << QStringList{open, question, importBox(critical, noTempDir)} << QString();
    QTest::newRow("import: client missing")
        << true << "mysql" << TARGET << all << "good.patch" << yes << QByteArray("PATH")
        << QStringList{open, question, importBox(critical, importFailed + ANY)} << QString();
    QTest::newRow("import: fails half way")
        << true << "mysql" << TARGET << all << "halfway.patch" << yes << QByteArray()
        << QStringList{open, question,
                       importBox(critical,
                                 importFailed + ANY + QStringLiteral("ERROR 1054 (42S22) at line 2: ") + ANY)}
        << QStringLiteral("HW\n");
}

void TestBaseData::failures() {
    QFETCH(bool, importDialog);
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QStringList, groups);
    QFETCH(QString, file);
    QFETCH(int, answer);
    QFETCH(QByteArray, missing);
    QFETCH(QStringList, expected);
    QFETCH(QString, langue);

    // TARGET's base data is emptied, so the final langue check sees only what this row imported.
    clearBaseData(TARGET);
    // Rewritten on every row. The last checks compare it to make sure no failure touched it.
    const QString existing = fixture(QStringLiteral("existing.patch"));
    writeFile(existing, "an earlier export");
    const QString chosen = file.isEmpty() ? QString() : fixture(file);
    // Puts the fixtures folder, with native separators and a trailing separator, wherever "%1"
    // appears, giving for example <fixtures>/plain.patch. Texts without "%1" are left as they are.
    for (QString& text : expected)
        text = text.replace(QStringLiteral("%1"),
                            QDir::toNativeSeparators(m_fixtures.path() + QLatin1Char('/')));

    // The silent server must exist before useServer reads its port later.
    if (server == QLatin1String("silent"))
        m_silent.emplace(std::chrono::seconds(60));
    // At opening, silent still uses the real MySQL server, so the dialog can list databases. The
    // silent server is switched in only for the click.
    useServer(server == QLatin1String("silent") ? QStringLiteral("mysql") : server);
    // A row expects a file dialog when one of its boxes begins "file |". Only then is an answer or
    // a cancel scripted.
    const bool asksFile = !expected.filter(QRegularExpression(QStringLiteral("^file \\|"))).isEmpty();
    if (asksFile && file.isEmpty())
        m_app.dialogs().cancelFiles();
    else if (asksFile)
        m_app.dialogs().answerFiles({chosen});
    // 0 leaves the question unanswered by script. The rows that expect a question set Yes or No.
    if (answer)
        m_app.dialogs().answerButton(static_cast<QMessageBox::StandardButton>(answer));

    const bool opened =
        withDialog(action(importDialog ? QStringLiteral("actionImporterDonneesBase")
                                       : QStringLiteral("actionExporterDonneesBase")),
                   [&](QDialog* dialog) {
                       auto* databases = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase"));
                       if (!database.isEmpty())
                           databases->setCurrentIndex(databases->findText(database));
                       // Checks the combo shows the wanted database, or stays empty when the row
                       // gives none.
                       QCOMPARE(databases->currentText(), database);
                       // "*" keeps the groups as the dialog opened them.
                       if (groups != QStringList{QStringLiteral("*")})
                           tickGroups(dialog->findChild<QListWidget*>(QStringLiteral("lwTables")), groups);
                       // Only the import dialog browses before the click. The export asks for its
                       // file when its button is clicked.
                       if (importDialog && !file.isEmpty())
                           dialog->findChild<QPushButton*>(QStringLiteral("pbnParcourir"))->click();
                       // Just before the click, closed goes back to MySQL, so only the opening
                       // listing failed, and silent now points at the silent server. Other kinds
                       // are set again unchanged.
                       useServer(server == QLatin1String("closed") ? QStringLiteral("mysql") : server);
                       // The override is a local of the body, so it ends with the body and covers
                       // only the click.
                       std::optional<EnvironmentOverride> override;
                       if (!missing.isEmpty())
                           override.emplace(missing.constData(),
                                            QFile::encodeName(fixture(QStringLiteral("plain.sql"))));
                       dialog
                           ->findChild<QPushButton*>(importDialog ? QStringLiteral("pbnImporter")
                                                                  : QStringLiteral("pbnExporter"))
                           ->click();
                   });
    // Only incomplete settings keep the dialog from opening.
    QCOMPARE(opened, server != QLatin1String("incomplete"));
    compareBoxes(expected);
    // Every scripted answer must have been used, so a row cannot pass while expecting a dialog
    // that never appeared.
    QCOMPARE(m_app.dialogs().pendingAnswers(), 0);

    // Whatever failed, the scratch area is empty and the earlier export is untouched. No missing
    // folder was made, and the target's langue codes are as the row states.
    QCOMPARE(m_app.scratch().entries(), QStringList());
    QCOMPARE(fileContent(existing), QByteArray("an earlier export"));
    QVERIFY(!QFileInfo::exists(fixture(QStringLiteral("missing"))));
    QCOMPARE(sql(QStringLiteral("SELECT code FROM %1.langue ORDER BY id;").arg(TARGET)), langue);
}

void TestBaseData::exportNamesNeverReadAsOptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("droppedBeforeTheClick");
    // mysqldump writes its dump at that path when it takes the name for an option.
    const QString hostile = QStringLiteral("--result-file=") + fixture(QStringLiteral("hostile"));
    QTest::newRow("a result file") << hostile << false;
    // A name glued to -h would read as a host option.
    QTest::newRow("a host") << QStringLiteral("-hbdx13") << false;
    // Blanks would split the name into several arguments.
    QTest::newRow("a blank") << QStringLiteral("bdx13 a b") << false;
    // The database is dropped after it is chosen and before the click. mysqldump itself then
    // reports the unknown name, and the box must quote it.
    QTest::newRow("a result file that is no database any more") << hostile << true;
}

// The database chosen in the list reaches mysqldump as a database: its rows are exported, or the
// export fails with a box.
void TestBaseData::exportNamesNeverReadAsOptions() {
    QFETCH(QString, name);
    QFETCH(bool, droppedBeforeTheClick);
    // Database names are limited to 64 characters, so a longer data row could not be created.
    QVERIFY(name.size() <= 64);
    // The result file must not exist beforehand. If it exists afterwards, the name was read as an
    // option.
    QFile::remove(fixture(QStringLiteral("hostile")));
    // Copies the Classes tables under the odd name, so a correct export has rows to write.
    copyClasses(name, QStringLiteral("utf8"));
    const QString chosen = fixture(QStringLiteral("hostile.patch"));
    // The export file is removed, so the dropped-database row can check that no file was written.
    QFile::remove(chosen);

    m_app.dialogs().answerFiles({chosen});
    QVERIFY(withDialog(action(QStringLiteral("actionExporterDonneesBase")), [&](QDialog* dialog) {
        auto* databases = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase"));
        databases->setCurrentIndex(databases->findText(name));
        QCOMPARE(databases->currentText(), name);
        tickGroups(dialog->findChild<QListWidget*>(QStringLiteral("lwTables")), {QStringLiteral("Classes")});
        // The drop happens inside the dialog body, after the combo has been checked and before the
        // click.
        if (droppedBeforeTheClick)
            sql(QStringLiteral("DROP DATABASE `%1`;").arg(name));
        dialog->findChild<QPushButton*>(QStringLiteral("pbnExporter"))->click();
    }));
    // Dropped whatever happened. IF EXISTS covers the row that already dropped it.
    sql(QStringLiteral("DROP DATABASE IF EXISTS `%1`;").arg(name));

    QVERIFY(!QFile::exists(fixture(QStringLiteral("hostile"))));
    QCOMPARE(m_app.scratch().entries(), QStringList());
    const QString save = box(QStringLiteral("file"), QStringLiteral("Exporter"), QString());
    if (droppedBeforeTheClick) {
        // The box must quote the name as mysqldump received it, anywhere in its error text.
        compareBoxes({save, box(QStringLiteral("critical"), EXPORT_TITLE,
                                QStringLiteral("Une erreur est survenue lors de l'exportation des données :\n"
                                               "mysqldump: ") +
                                    ANY + name + ANY)});
        QVERIFY(!QFileInfo::exists(chosen));
        return;
    }
    compareBoxes({save, box(QStringLiteral("information"), EXPORT_TITLE,
                            QStringLiteral("Exportation effectuée avec succès."))});
    QTemporaryDir plain;
    decryptFile(chosen, plain.filePath(QStringLiteral("export.sql")), CRYPTO_PASSPHRASE);
    // Deciphers the export and looks for the seeded langue row, quote escaped. This shows the
    // named database's rows were dumped.
    QVERIFY(fileContent(plain.filePath(QStringLiteral("export.sql"))).contains("'L\\'allemand; "));
}

void TestBaseData::carryClasses(const QString& from, const QString& to, const QString& chosen) {
    // The export is scripted to save at chosen with only Classes ticked.
    m_app.dialogs().answerFiles({chosen});
    QVERIFY(withDialog(action(QStringLiteral("actionExporterDonneesBase")), [&](QDialog* dialog) {
        auto* databases = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase"));
        databases->setCurrentIndex(databases->findText(from));
        tickGroups(dialog->findChild<QListWidget*>(QStringLiteral("lwTables")), {QStringLiteral("Classes")});
        dialog->findChild<QPushButton*>(QStringLiteral("pbnExporter"))->click();
    }));
    // The import is scripted to open the same path and answer Yes to the question. The export must
    // therefore write exactly at chosen.
    m_app.dialogs().answerFiles({chosen});
    m_app.dialogs().answerButton(QMessageBox::Yes);
    QVERIFY(withDialog(action(QStringLiteral("actionImporterDonneesBase")), [&](QDialog* dialog) {
        auto* databases = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase"));
        databases->setCurrentIndex(databases->findText(to));
        dialog->findChild<QPushButton*>(QStringLiteral("pbnParcourir"))->click();
        // Only Classes is ticked again, so just that group's tables are read from the file.
        tickGroups(dialog->findChild<QListWidget*>(QStringLiteral("lwTables")), {QStringLiteral("Classes")});
        dialog->findChild<QPushButton*>(QStringLiteral("pbnImporter"))->click();
    }));
}

// A character outside the basic plane in a utf8mb4 table comes through the export and the import whole.
void TestBaseData::emojiRoundTrip() {
    const QString from = QStringLiteral("bdx13_emoji_from");
    const QString to = QStringLiteral("bdx13_emoji_to");
    // Both copies hold SOURCE's Classes rows in utf8mb4 tables. Rows common to both are already in
    // the target when the import runs.
    copyClasses(from, QStringLiteral("utf8mb4"));
    copyClasses(to, QStringLiteral("utf8mb4"));
    // The target's langue is emptied, so row 90 can only come from the import. The source gains
    // the emoji row.
    sql(QStringLiteral("DELETE FROM %1.langue; INSERT INTO %2.langue (id, code, libelle) VALUES (90, 'EM', "
                       "'Sourire \U0001F600');")
            .arg(to, from));
    const QString chosen = fixture(QStringLiteral("emoji.patch"));

    carryClasses(from, to, chosen);
    // Read as hex, so the comparison does not depend on how the client prints the character.
    const QString imported = sql(QStringLiteral("SELECT HEX(libelle) FROM %1.langue WHERE id = 90;").arg(to));
    // Both databases are dropped before the comparisons, so a failed check leaves none behind.
    sql(QStringLiteral("DROP DATABASE %1; DROP DATABASE %2;").arg(from, to));

    compareBoxes({box(QStringLiteral("file"), QStringLiteral("Exporter"), QString()),
                  box(QStringLiteral("information"), EXPORT_TITLE,
                      QStringLiteral("Exportation effectuée avec succès.")),
                  box(QStringLiteral("file"), QStringLiteral("Ouvrir"), QString()),
                  box(QStringLiteral("question"), IMPORT_TITLE, IMPORT_QUESTION.arg(to)),
                  box(QStringLiteral("information"), IMPORT_TITLE,
                      QStringLiteral("Importation effectuée avec succès."))});
    // The expected hex is the UTF-8 bytes of the same text. This shows the four-byte character was
    // stored whole and not replaced.
    QCOMPARE(imported.trimmed(),
             QString::fromLatin1(QStringLiteral("Sourire \U0001F600").toUtf8().toHex().toUpper()));
    // The file names no character set of its own: utf8mb4 would stop an import into MySQL 5.1.
    decryptFile(chosen, fixture(QStringLiteral("emoji.sql")), CRYPTO_PASSPHRASE);
    QFile script(fixture(QStringLiteral("emoji.sql")));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QVERIFY(!script.readAll().contains("SET NAMES"));
}

// A client that fails with thousands of lines on its standard error (noisychild under the client's
// name): the box gives the last 20, so that it fits on the screen.
void TestBaseData::floodedClientWordsCut_data() {
    QTest::addColumn<bool>("importDialog");
    QTest::newRow("export, mysqldump") << false;
    QTest::newRow("import, mysql") << true;
}

void TestBaseData::floodedClientWordsCut() {
    QFETCH(bool, importDialog);
    // A temporary folder holding a script named like the client. PATH puts it ahead of the real
    // clients at the click, so this script runs instead.
    QTemporaryDir clients;
    QFile client(clients.filePath(importDialog ? QStringLiteral("mysql") : QStringLiteral("mysqldump")));
    QVERIFY(client.open(QIODevice::WriteOnly));
    // The script replaces itself with the NOISYCHILD program, a path given at build time, with
    // these arguments.
    client.write("#!/bin/sh\nexec '" NOISYCHILD "' 0 5000 2\n");
    client.close();
    // Adds the owner's execute bit, so the script can be run as a program.
    QVERIFY(client.setPermissions(client.permissions() | QFileDevice::ExeOwner));
    const QString patchPath = fixture(QStringLiteral("good.patch"));
    const QString target = fixture(QStringLiteral("flooded"));

    // The import opens good.patch. The export saves to a path that must stay unwritten.
    m_app.dialogs().answerFiles({importDialog ? patchPath : target});
    if (importDialog)
        m_app.dialogs().answerButton(QMessageBox::Yes);
    QVERIFY(withDialog(action(importDialog ? QStringLiteral("actionImporterDonneesBase")
                                           : QStringLiteral("actionExporterDonneesBase")),
                       [&](QDialog* dialog) {
                           auto* databases = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase"));
                           databases->setCurrentIndex(databases->findText(importDialog ? TARGET : SOURCE));
                           if (importDialog)
                               dialog->findChild<QPushButton*>(QStringLiteral("pbnParcourir"))->click();
                           // The override is local to the body. It covers only the click and is
                           // undone before the boxes are checked.
                           EnvironmentOverride path("PATH", QFile::encodeName(clients.path()) + ':' +
                                                                qgetenv("PATH"));
                           dialog
                               ->findChild<QPushButton*>(importDialog ? QStringLiteral("pbnImporter")
                                                                      : QStringLiteral("pbnExporter"))
                               ->click();
                       }));

    QStringList lastLines{QStringLiteral("…")};
    for (int i = 4980; i < 5000; ++i)
        lastLines << QStringLiteral("line %1").arg(i);
    const QString failed =
        importDialog ? QStringLiteral("Une erreur est survenue lors de l'importation des données :\n")
                     : QStringLiteral("Une erreur est survenue lors de l'exportation des données :\n");
    // Only the last box is compared, because the boxes before it differ between export and import.
    QCOMPARE(m_app.dialogs().boxes().last(),
             box(QStringLiteral("critical"), importDialog ? IMPORT_TITLE : EXPORT_TITLE,
                 failed + lastLines.join(QLatin1Char('\n'))));
    // The failed export leaves no patch file at the chosen path.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".patch")));
}

#ifdef Q_OS_UNIX
// The deciphered export fits under the limit, the filtered script does not ("INSERT IGNORE INTO" is
// longer); both are smaller than Qt's write buffer. The box names the script and why, nothing is imported.
void TestBaseData::importScriptNotWritten() {
    // TARGET is emptied, so the final check can show that nothing was imported.
    clearBaseData(TARGET);
    QByteArray plain;
    // Builds 150 statements, ids 100 to 249. They are deciphered first, then rewritten by the
    // filter into the scratch area.
    for (int id = 100; id < 250; ++id)
        plain += "INSERT INTO `langue` (`id`, `code`, `libelle`) VALUES (" + QByteArray::number(id) + ",'L" +
                 QByteArray::number(id) + "','Langue');\n";
    writeFile(fixture(QStringLiteral("long.sql")), plain);
    const QString patchPath = fixture(QStringLiteral("long.patch"));
    // Enciphered with the application's passphrase, so deciphering succeeds and the failure comes
    // from the size limit.
    encryptFile(fixture(QStringLiteral("long.sql")), patchPath, CRYPTO_PASSPHRASE);

    m_app.dialogs().answerFiles({patchPath});
    m_app.dialogs().answerButton(QMessageBox::Yes);
    QVERIFY(withDialog(action(QStringLiteral("actionImporterDonneesBase")), [&](QDialog* dialog) {
        auto* databases = dialog->findChild<QComboBox*>(QStringLiteral("cbDatabase"));
        databases->setCurrentIndex(databases->findText(TARGET));
        dialog->findChild<QPushButton*>(QStringLiteral("pbnParcourir"))->click();
        // 150 statements, each 7 bytes longer once filtered.
        const FileSizeLimit full(rlim_t(plain.size()) + 500);
        dialog->findChild<QPushButton*>(QStringLiteral("pbnImporter"))->click();
    }));

    // The box names the filtered script's full path. It lies under the scratch area, with any
    // folder between.
    compareBoxes({box(QStringLiteral("file"), QStringLiteral("Ouvrir"), QString()),
                  box(QStringLiteral("question"), IMPORT_TITLE, IMPORT_QUESTION.arg(TARGET)),
                  box(QStringLiteral("critical"), IMPORT_TITLE,
                      QStringLiteral("Une erreur est survenue lors de la préparation de l'importation.\n"
                                     "Impossible d'écrire le fichier ") +
                          QDir::toNativeSeparators(m_app.scratch().path() + QLatin1Char('/')) + ANY +
                          QStringLiteral("import_filtered.sql : le fichier dépasse la taille permise."))});
    // The scratch area is emptied even after this failure, and no row reached the target.
    QCOMPARE(m_app.scratch().entries(), QStringList());
    QCOMPARE(sql(QStringLiteral("SELECT code FROM %1.langue;").arg(TARGET)), QString());
}
#endif

// Last year's Classes exported from utf8mb4 tables and imported into this year's utf8 ones: a value the
// server cut or changed to fit is said; a row already there was skipped, whatever its values.
void TestBaseData::importReportsChangedValues_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");

    // MEDIUMTEXT lets the source hold a 120000-character value. The target keeps the creation
    // script's column, so the server shortens it, and one change is reported.
    const QString longValue =
        QStringLiteral("ALTER TABLE %1.langue MODIFY libelle MEDIUMTEXT NOT NULL; INSERT INTO %1.langue (id, "
                       "code, libelle) VALUES (91, 'LG', REPEAT('x', 120000));");
    // utf8 target columns cannot hold the character. Both values are altered, so the count is 2
    // and both columns are listed.
    const QString emoji =
        QStringLiteral("INSERT INTO %1.langue (id, code, libelle) VALUES (92, 'EM', 'Sourire "
                       "\U0001F600'); INSERT INTO %1.niveau (id, libelle) VALUES (93, "
                       "'\U0001F600 Terminale');");
    // Under INSERT IGNORE, MariaDB words a date or number it adjusted as 1264, 1265 or 1366; its 1292
    // with a column comes from a type that cannot read the text sent.
    const QString nullSection =
        QStringLiteral("ALTER TABLE %1.section MODIFY libelle VARCHAR(50) NULL; INSERT INTO %1.section (id, "
                       "libelle) VALUES (94, NULL);");
    // A text column in the source. In the target, addressTarget makes it INET6, which cannot read
    // the text sent.
    const QString address = QStringLiteral(
        "ALTER TABLE %1.langue ADD adresse VARCHAR(50) NOT NULL DEFAULT ''; INSERT INTO "
        "%1.langue (id, code, libelle, adresse) VALUES (95, 'AD', 'Adresse', 'pas une adresse');");
    const QString addressTarget = QStringLiteral("ALTER TABLE %1.langue ADD adresse INET6;");
    // %1 is the count of changed values. %2 is the table.column list, comma separated, in the
    // order the expected rows give.
    const QString changed = QStringLiteral("Importation effectuée, mais le serveur a raccourci ou modifié %1 "
                                           "valeur(s) que les colonnes de destination ne pouvaient pas "
                                           "recevoir telles quelles : %2.");
    const QString succeeded = box(QStringLiteral("information"), IMPORT_TITLE,
                                  QStringLiteral("Importation effectuée avec succès."));

    QTest::newRow("a value longer than its column")
        << longValue << QString()
        << box(QStringLiteral("warning"), IMPORT_TITLE,
               changed.arg(QStringLiteral("1"), QStringLiteral("langue.libelle")));
    QTest::newRow("characters the columns cannot hold, in two tables")
        << emoji << QString()
        << box(QStringLiteral("warning"), IMPORT_TITLE,
               changed.arg(QStringLiteral("2"), QStringLiteral("langue.libelle, niveau.libelle")));
    QTest::newRow("a NULL into a column that refuses it")
        << nullSection << QString()
        << box(QStringLiteral("warning"), IMPORT_TITLE,
               changed.arg(QStringLiteral("1"), QStringLiteral("section.libelle")));
    QTest::newRow("a value its column's type cannot read")
        << address << addressTarget
        << box(QStringLiteral("warning"), IMPORT_TITLE,
               changed.arg(QStringLiteral("1"), QStringLiteral("langue.adresse")));
    // With no setup, every exported row is already in the target copy. Skipped duplicates are not
    // reported, so the plain success box shows.
    QTest::newRow("only duplicate keys") << QString() << QString() << succeeded;
    // Each problem row already exists in the target with harmless values. All are skipped as
    // duplicates, and no change is reported despite the differing values.
    QTest::newRow("rows already there")
        << longValue + emoji + nullSection + address
        << addressTarget +
               QStringLiteral("INSERT INTO %1.langue (id, code, libelle) VALUES (91, 'LG', 'x'), (92, 'EM', "
                              "'y'), (95, 'AD', 'w'); INSERT INTO %1.niveau (id, libelle) VALUES (93, 'z'); "
                              "INSERT INTO %1.section (id, libelle) VALUES (94, 's');")
        << succeeded;
}

void TestBaseData::importReportsChangedValues() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    const QString from = QStringLiteral("bdx13_cut_from");
    const QString to = QStringLiteral("bdx13_cut_to");
    // The source gets utf8mb4 tables and the target utf8 ones. Each holds a copy of SOURCE's
    // Classes rows.
    copyClasses(from, QStringLiteral("utf8mb4"));
    copyClasses(to, QStringLiteral("utf8"));
    // %1 in each setup becomes the database it runs on. An empty setup runs nothing.
    if (!source.isEmpty())
        sql(source.arg(from));
    if (!target.isEmpty())
        sql(target.arg(to));
    const QString chosen = fixture(QStringLiteral("cut.patch"));

    // Runs the export and then the import through the two dialogs.
    carryClasses(from, to, chosen);
    // Both databases are dropped before the comparison, so a failure leaves none behind.
    sql(QStringLiteral("DROP DATABASE %1; DROP DATABASE %2;").arg(from, to));

    // Every row shows the same four boxes. Only the last one, success or the change report,
    // varies.
    compareBoxes({box(QStringLiteral("file"), QStringLiteral("Exporter"), QString()),
                  box(QStringLiteral("information"), EXPORT_TITLE,
                      QStringLiteral("Exportation effectuée avec succès.")),
                  box(QStringLiteral("file"), QStringLiteral("Ouvrir"), QString()),
                  box(QStringLiteral("question"), IMPORT_TITLE, IMPORT_QUESTION.arg(to)), expected});
}

// Creates the application object and runs each test slot in turn.
QTEST_MAIN(TestBaseData)
#include "tst_basedata.moc"
