/*
 * Integration tests for the window's create-database action, run against live database servers.
 * HookedDialogs answers the school-year prompt, the action is triggered through its object name,
 * and the tests then check the recorded boxes, the server's tables, the in-memory database list
 * and its encrypted copy in the settings store. init gives each test a fresh window fixture,
 * server 0 and an empty list; each test sets the server state it needs with serverQuery, and
 * cleanupTestCase drops every database the tests may create. On Unix, a file-size limit stands in
 * for a full disk while scripts are copied or while the list is stored.
 */
#include "appsettings.h"
#include "constants.h"
#ifdef Q_OS_UNIX
#include "filesizelimit.h"
#endif
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "scripteddialogs.h"
#include "serverquery.h"
#include "settingsstore.h"
#include "testservers.h"
#include "windowtestfixture.h"

#include <QAction>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// These boxes are built with the same box() helper used to compare against dialogs().boxes(), so
// whole sequences of shown boxes can be checked with one QCOMPARE.
const QString YEAR_PROMPT = box(QStringLiteral("text"), QStringLiteral("Créer une nouvelle base de données"),
                                QStringLiteral("Année scolaire : "));
const QString SCRIPT_DONE = box(QStringLiteral("information"), QStringLiteral("Xelo - Exécution d'un script"),
                                QStringLiteral("Exécution du script effectuée avec succès."));
const QString WRONG_YEAR =
    box(QStringLiteral("warning"), QStringLiteral("Créer une nouvelle base de données"),
        QStringLiteral("Le nom de l'année scolaire est incorrect."));
const QString YEAR_EXISTS =
    box(QStringLiteral("warning"), QStringLiteral("Créer une nouvelle basse de données"),
        QStringLiteral("La base de données pour cette année existe déjà."));
// Expected when the common database cannot be made; see the commonDatabaseNotCreated rows.
const QString VELDIN_FAILED =
    box(QStringLiteral("critical"), QStringLiteral("Création d'une nouvelle base de donnée."),
        QStringLiteral("Une erreur est survenue lors de la création de la base de donnée veldin."));

// The tables the year script makes: the 25 of the base data, the pupils and what hangs on them.
const QStringList YEAR_TABLES = {"appreciations",
                                 "banque",
                                 "catcharge",
                                 "cgroup",
                                 "charge",
                                 "classe",
                                 "contact",
                                 "contactgroup",
                                 "cotes",
                                 "departement",
                                 "examens",
                                 "examens_series",
                                 "fonction",
                                 "frais",
                                 "frais_niveau",
                                 "grade",
                                 "inscription",
                                 "langue",
                                 "lecon",
                                 "matiere",
                                 "motif_reduction",
                                 "niveau",
                                 "note",
                                 "paiement",
                                 "parametres",
                                 "parametres_values",
                                 "personne",
                                 "photos",
                                 "section",
                                 "series"};

// The query always goes to server 0. Its result is split into one table name per line, and
// SkipEmptyParts makes a database that does not exist give an empty list. ORDER BY matches the
// sorted YEAR_TABLES.
QStringList tables(const QString& database) {
    return serverQuery(0, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                         "table_schema = '%1' ORDER BY table_name")
                              .arg(database))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Lets a test act at the moment a box shows, before it is recorded.
class HookedDialogs : public ScriptedDialogs {
public:
    // When set, it receives the box text before the base class records and answers the box, so a
    // test can change the environment at that exact moment.
    std::function<void(const QString& text)> onMessage;

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        if (onMessage)
            onMessage(text);
        // The call is forwarded unchanged, so the hook adds nothing to what is recorded or
        // returned.
        return ScriptedDialogs::message(parent, icon, title, text, buttons, defaultButton);
    }
};

} // namespace

class TestCreateDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void refusedWithoutSettings();
    void createsCommonAndYearDatabases();
    void yearAnswers_data();
    void yearAnswers();
    void commonDatabaseAlreadyListed();
    void oddStoreTakesTheList();
    void commonDatabaseNotCreated_data();
    void commonDatabaseNotCreated();
#ifdef Q_OS_UNIX
    void scriptNotWritten_data();
    void scriptNotWritten();
    void listNotStored();
#endif

private:
    void answerYear(const QString& answer, bool ok = true);
    QString storedDatabases() const;

    WindowTestFixture m_app;
};

void TestCreateDatabase::initTestCase() {
    XELO_REQUIRE_SERVERS();
}

// Drops every database any test here may create, on server 0 and veldin on server 1, so a later
// run starts from the same state. IF EXISTS keeps it harmless when a test was skipped.
void TestCreateDatabase::cleanupTestCase() {
    serverQuery(0,
                QStringLiteral("DROP DATABASE IF EXISTS veldin; DROP DATABASE IF EXISTS bd_2024_2025; "
                               "DROP DATABASE IF EXISTS bd_1_2; DROP DATABASE IF EXISTS bd_2096_2097; "
                               "DROP DATABASE IF EXISTS bd_2094_2095; DROP DATABASE IF EXISTS bd_2092_2093"));
    serverQuery(1, QStringLiteral("DROP DATABASE IF EXISTS veldin"));
}

void TestCreateDatabase::init() {
    // A HookedDialogs is installed for every test, which is what lets listNotStored fetch the
    // dialogs as that type.
    m_app.init(std::make_unique<HookedDialogs>());
    TestServers::useServer(0);
    // The destination points into the fixture's scratch folder, so any file the command writes
    // stays where cleanup checks it.
    AppSettings::setDestination(m_app.scratch().path());
    AppSettings::setDatabases({});
}

void TestCreateDatabase::cleanup() {
    // Also checks that every file of the command went with its temporary folder, whatever the ending.
    m_app.cleanup();
}

void TestCreateDatabase::answerYear(const QString& answer, bool ok) {
    // The answer is queued before trigger(), because the prompt appears during the trigger call
    // and takes its answer from the queue.
    m_app.dialogs().answerText(answer, ok);
    m_app.window()->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesCreer"))->trigger();
}

QString TestCreateDatabase::storedDatabases() const {
    const QSettings store(m_app.settings().storePath(), QSettings::IniFormat);
    const QString stored = store.value(KEY_DATABASES).toString();
    // An absent or empty value gives a null string without calling decryptString, so a list never
    // stored reads as empty.
    return stored.isEmpty() ? QString() : decryptString(stored, CRYPTO_PASSPHRASE);
}

void TestCreateDatabase::refusedWithoutSettings() {
    // With no server set, the action refuses before prompting, so the single warning box is all
    // that is recorded.
    AppSettings::setServer(QString());
    m_app.window()->findChild<QAction*>(QStringLiteral("actionBaseDeDonneesCreer"))->trigger();
    QCOMPARE(
        m_app.dialogs().boxes(),
        QStringList{box(QStringLiteral("warning"), QStringLiteral("Création d'une nouvelle base de données"),
                        QStringLiteral("Vous devez d'abord définir les paramètres du serveur."))});
}

void TestCreateDatabase::createsCommonAndYearDatabases() {
    // With both databases gone, both scripts run, common first, which is why SCRIPT_DONE appears
    // twice.
    serverQuery(0, QStringLiteral("DROP DATABASE IF EXISTS veldin; DROP DATABASE IF EXISTS bd_2024_2025"));
    AppSettings::setDatabases({QStringLiteral("bd_2023_2024")});

    answerYear(QStringLiteral("2024/2025"));

    QCOMPARE(m_app.dialogs().boxes(), QStringList({YEAR_PROMPT, SCRIPT_DONE, SCRIPT_DONE}));
    QCOMPARE(tables(QStringLiteral("veldin")),
             QStringList({"annee_scolaire", "ecole", "journal", "utilisateur"}));
    QCOMPARE(tables(QStringLiteral("bd_2024_2025")), YEAR_TABLES);
    // The accented label checks that the seeded text arrives intact in the new year.
    QCOMPARE(serverQuery(0, QStringLiteral("SELECT libelle FROM bd_2024_2025.matiere WHERE code = 'MATH'")),
             QStringLiteral("Mathématiques"));
    // The photos key points into the year's own pupils.
    QCOMPARE(
        serverQuery(0, QStringLiteral("SELECT referenced_table_schema, referenced_table_name FROM "
                                      "information_schema.key_column_usage WHERE table_schema = "
                                      "'bd_2024_2025' AND table_name = 'photos' AND referenced_table_name "
                                      "IS NOT NULL")),
        QStringLiteral("bd_2024_2025\tpersonne"));
    // veldin and the new year are appended after the existing entry, and the stored copy holds the
    // same list joined with commas.
    const QStringList expected = {"bd_2023_2024", "veldin", "bd_2024_2025"};
    QCOMPARE(AppSettings::getDatabases(), expected);
    QCOMPARE(storedDatabases(), expected.join(QLatin1Char(',')));
}

void TestCreateDatabase::yearAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected"); // the box after the prompt, none when empty

    QTest::newRow("years not consecutive") << "2024/2026" << true << WRONG_YEAR;
    QTest::newRow("one year") << "2024" << true << WRONG_YEAR;
    QTest::newRow("three years") << "2024/2025/2026" << true << WRONG_YEAR;
    QTest::newRow("dash") << "2024-2025" << true << WRONG_YEAR;
    QTest::newRow("empty answer confirmed") << "" << true << WRONG_YEAR;
    QTest::newRow("letters") << "deux/trois" << true << WRONG_YEAR;
    QTest::newRow("second year beyond int") << "2147483647/2147483648" << true << WRONG_YEAR;
    QTest::newRow("years backwards") << "2025/2024" << true << WRONG_YEAR;
    // The slot creates bd_1_2 beforehand, and "2024/02025" loses its leading zero to name the
    // existing bd_2024_2025, so both rows are refused as already existing.
    QTest::newRow("1/2 names bd_1_2") << "1/2" << true << YEAR_EXISTS;
    QTest::newRow("leading zero dropped") << "2024/02025" << true << YEAR_EXISTS;
    // With ok false the prompt is cancelled and no further box follows it.
    QTest::newRow("cancelled") << "2030/2031" << false << QString();
}

// Years whose database exists are refused before anything is made, so no answer here creates one.
void TestCreateDatabase::yearAnswers() {
    QFETCH(QString, answer);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    // These two databases exist in every row so the "already exists" rows hit real databases.
    serverQuery(0, QStringLiteral(
                       "CREATE DATABASE IF NOT EXISTS bd_1_2; CREATE DATABASE IF NOT EXISTS bd_2024_2025"));
    // What these answers could make, if wrongly taken; other tests make school years of their own meanwhile.
    const QString ours =
        QStringLiteral("SELECT schema_name FROM information_schema.schemata WHERE schema_name IN "
                       "('veldin', 'bd_1_2', 'bd_2024_2025', 'bd_2025_2026', 'bd_2030_2031') "
                       "ORDER BY schema_name");
    // A snapshot limited to the names these answers could produce, so databases made by other
    // tests do not disturb the comparison.
    const QString before = serverQuery(0, ours);
    AppSettings::setDatabases({QStringLiteral("bd_2023_2024")});

    answerYear(answer, ok);

    QStringList expectedBoxes{YEAR_PROMPT};
    if (!expected.isEmpty())
        expectedBoxes << expected;
    QCOMPARE(m_app.dialogs().boxes(), expectedBoxes);
    QCOMPARE(AppSettings::getDatabases(), QStringList{QStringLiteral("bd_2023_2024")});
    QCOMPARE(serverQuery(0, ours), before);
}

void TestCreateDatabase::commonDatabaseAlreadyListed() {
    serverQuery(0,
                QStringLiteral("CREATE DATABASE IF NOT EXISTS veldin; DROP DATABASE IF EXISTS bd_2096_2097"));
    // The list names the common database in capitals while the server holds veldin. The list keeps
    // that spelling and gains only the year, with no second common entry.
    AppSettings::setDatabases({QStringLiteral("VELDIN")});

    answerYear(QStringLiteral("2096/2097"));

    // Only the year script runs: the common database was there.
    QCOMPARE(m_app.dialogs().boxes(), QStringList({YEAR_PROMPT, SCRIPT_DONE}));
    QCOMPARE(tables(QStringLiteral("bd_2096_2097")), YEAR_TABLES);
    QCOMPARE(AppSettings::getDatabases(), QStringList({"VELDIN", "bd_2096_2097"}));
    QCOMPARE(storedDatabases(), QStringLiteral("VELDIN,bd_2096_2097"));
}

// A store with a key of the administrator's own that Qt writes escaped, and a line it cannot read: the
// new database joins the list all the same, and the key stays.
void TestCreateDatabase::oddStoreTakesTheList() {
    serverQuery(0,
                QStringLiteral("CREATE DATABASE IF NOT EXISTS veldin; DROP DATABASE IF EXISTS bd_2092_2093"));
    AppSettings::setDatabases({QStringLiteral("veldin")});
    {
        // The store's folder may not exist yet in a fresh fixture. The block closes the QFile on
        // exit, so the raw INI text is on disk before the action reads the store.
        QVERIFY(QDir().mkpath(QFileInfo(m_app.settings().storePath()).path()));
        QFile store(m_app.settings().storePath());
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write("[General]\nmot de passe ecole=x\nune ligne sans egal\n");
    }
    answerYear(QStringLiteral("2092/2093"));

    QCOMPARE(m_app.dialogs().boxes(), QStringList({YEAR_PROMPT, SCRIPT_DONE}));
    QCOMPARE(storedDatabases(), QStringLiteral("veldin,bd_2092_2093"));
    QCOMPARE(AppSettings::getDatabases(), QStringList({"veldin", "bd_2092_2093"}));
    const QSettings store(m_app.settings().storePath(), QSettings::IniFormat);
    // The administrator's key keeps its value after the list is rewritten.
    QCOMPARE(store.value(QStringLiteral("mot de passe ecole")).toString(), QStringLiteral("x"));
}

void TestCreateDatabase::commonDatabaseNotCreated_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("MySQL server not reachable") << 0 << false;
    // Its existence tests always answer no, so an existing veldin stops every creation.
    QTest::newRow("PostgreSQL with veldin") << 1 << true;
}

void TestCreateDatabase::commonDatabaseNotCreated() {
    QFETCH(int, vendor);
    QFETCH(bool, reachable);
    TestServers::useServer(vendor);
    // Port 1 makes the server unreachable, so making the common database fails.
    if (!reachable)
        AppSettings::setPort(1);
    // serverQuery gives an empty result when no row matches, so veldin is created on server 1 only
    // when it is absent.
    if (vendor == 1 &&
        serverQuery(1, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = 'veldin'")).isEmpty())
        serverQuery(1, QStringLiteral("CREATE DATABASE veldin"));
    AppSettings::setDatabases({QStringLiteral("bd_2023_2024")});

    answerYear(QStringLiteral("2024/2025"));

    QCOMPARE(m_app.dialogs().boxes(), QStringList({YEAR_PROMPT, VELDIN_FAILED}));
    QCOMPARE(AppSettings::getDatabases(), QStringList{QStringLiteral("bd_2023_2024")});
    // The window must have no QProcess child left, which confirms no script was run for the year.
    QVERIFY(m_app.window()->findChildren<QProcess*>().isEmpty());
}

#ifdef Q_OS_UNIX
// A 1024-byte limit is too small for either script's copy. The size of database.patch lets that
// copy fit but not the longer script with the name put in, which fails at the preparing step.
void TestCreateDatabase::scriptNotWritten_data() {
    QTest::addColumn<bool>("commonDatabaseExists");
    QTest::addColumn<bool>("roomForCopy"); // the year script's copy and its deciphering fit
    QTest::addColumn<QString>("failure");  // the box's text up to the temporary folder
    QTest::addColumn<QString>("file");
    const QString copy = "Impossible d'écrire le fichier ";
    QTest::newRow("common database's script") << false << false << copy << "veldin.patch";
    QTest::newRow("year database's script") << true << false << copy << "database.patch";
    // The script with the database's name in place of the placeholder is longer than the copy.
    QTest::newRow("year script with its name")
        << true << true << QString("Impossible de préparer le script ") << "database.sql";
}

// A write cut short, as by a full disk, is said as such in French, naming the file, not blamed on the
// program's own script nor passed over, and nothing is created.
void TestCreateDatabase::scriptNotWritten() {
    QFETCH(bool, commonDatabaseExists);
    QFETCH(bool, roomForCopy);
    QFETCH(QString, failure);
    QFETCH(QString, file);
    // Whether veldin exists decides which script is written first, and so which file the failure
    // names.
    serverQuery(0, QStringLiteral("DROP DATABASE IF EXISTS bd_2094_2095; ") +
                       (commonDatabaseExists ? "CREATE DATABASE IF NOT EXISTS veldin"
                                             : "DROP DATABASE IF EXISTS veldin"));
    {
        // The scripts are several kilobytes.
        const FileSizeLimit full(roomForCopy ? QFile(QStringLiteral(":/scripts/database.patch")).size()
                                             : 1024);
        answerYear(QStringLiteral("2094/2095"));
    }

    // Only the prompt and the error box are shown.
    QCOMPARE(m_app.dialogs().boxes().size(), 2);
    const ScriptedDialogs::Shown& shown = m_app.dialogs().shown().at(1);
    QCOMPARE(shown.kind, QString("critical"));
    QCOMPARE(shown.title, QString("Xelo - Erreur"));
    // The box names the file inside the command's temporary folder under the scratch path,
    // followed by the system's French cause. QVERIFY2 prints the actual text if the check fails.
    QVERIFY2(shown.text.startsWith(failure + m_app.scratch().path() + '/') &&
                 shown.text.contains("/" + file + " : ") &&
                 shown.text.endsWith(" : le fichier dépasse la taille permise."),
             qPrintable(shown.text));
    // veldin stays exactly as set up: it is not created when absent and not dropped when present.
    QCOMPARE(serverQuery(0, QStringLiteral("SHOW DATABASES LIKE 'veldin'")),
             commonDatabaseExists ? QStringLiteral("veldin") : QString());
    QVERIFY(serverQuery(0, QStringLiteral("SHOW DATABASES LIKE 'bd\\_2094\\_2095'")).isEmpty());
    // The list stays as init left it, empty.
    QCOMPARE(AppSettings::getDatabases(), QStringList());
}

// The databases are made, but the store could not take them (the disk filled meanwhile): a box says so,
// and the list to back up stays as it was, in the store and in the program.
void TestCreateDatabase::listNotStored() {
    serverQuery(0,
                QStringLiteral("CREATE DATABASE IF NOT EXISTS veldin; DROP DATABASE IF EXISTS bd_2094_2095"));
    AppSettings::setDatabases({QStringLiteral("bd_2023_2024")});
    {
        // Writes the starting list to the store first, so store and memory agree. Destroying the
        // QSettings through the unique_ptr writes it out before the action runs.
        const std::unique_ptr<QSettings> store(openSettings(true));
        writeStoredValue(*store, KEY_DATABASES, QStringLiteral("bd_2023_2024"));
    }
    std::optional<FileSizeLimit> full;
    // The hook sets a 64-byte limit when the success box appears. veldin already exists, so that
    // box comes only after the year script and before the list is stored, and only the store write
    // meets the limit.
    m_app.dialogs<HookedDialogs>().onMessage = [&full](const QString& text) {
        if (text == QStringLiteral("Exécution du script effectuée avec succès."))
            full.emplace(64);
    };
    answerYear(QStringLiteral("2094/2095"));
    // Lifts the limit before the checks, so the reads below run without it.
    full.reset();

    QCOMPARE(m_app.dialogs().boxes().mid(0, 2), QStringList({YEAR_PROMPT, SCRIPT_DONE}));
    QCOMPARE(
        m_app.dialogs().boxes().mid(2),
        QStringList{box(
            QStringLiteral("warning"), QStringLiteral("Création d'une nouvelle base de données"),
            QStringLiteral("La base de données bd_2094_2095 a été créée, mais elle n'a pas pu "
                           "être ajoutée aux bases de données à sauvegarder : le fichier des "
                           "paramètres ") +
                m_app.settings().storePath() +
                QStringLiteral(" n'a pas pu être écrit.\nCause : le fichier dépasse la taille permise."))});
    QCOMPARE(tables(QStringLiteral("bd_2094_2095")), YEAR_TABLES);
    QCOMPARE(AppSettings::getDatabases(), QStringList{QStringLiteral("bd_2023_2024")});
    // Once there is room again, the next opening of the store neither finds nor writes the refused list.
    delete openSettings(true);
    QCOMPARE(storedDatabases(), QStringLiteral("bd_2023_2024"));
}
#endif

// QTEST_MAIN builds a full application object, which the window fixture needs.
QTEST_MAIN(TestCreateDatabase)
#include "tst_createdatabase.moc"
