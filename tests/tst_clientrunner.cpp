/*
 * Tests the code that runs an external database client as a child process. Most tests hand an
 * Owner, whose current process is swapped by renewStepProcess, to startStep or to the blocking
 * runClient, then check the order of slot calls recorded in Owner::calls. They also check the
 * ClientResult fields, the trimming of error text by ClientOutput, and how failedBeforeRunning
 * sorts client error messages. The helper programs NOISYCHILD and ECHOARGS are run in place of
 * real clients.
 */
#include "clientfailure.h"
#include "clientoutput.h"
#include "clientrunner.h"
#include "commandlines.h"
#include "connectwarnings.h"
#include "stepprocess.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

CommandLine noisy(int outMiB, int errLines, int exitCode) {
    return CommandLine(QStringLiteral(NOISYCHILD))
        .args({QString::number(outMiB), QString::number(errLines), QString::number(exitCode)});
}

} // namespace

// Stands for a window whose slots read its current process, as the step slots do.
class Owner : public QObject {
    Q_OBJECT

public:
    // The step slots read this pointer, and renewStepProcess writes it, so a test can tell which
    // process a slot saw as current.
    QProcess* current = nullptr;
    QStringList calls;

    // Records the failing program of whatever process is current at that moment, or "none". A
    // report naming an older program shows the pointer was not yet updated.
    void stepError(QProcess::ProcessError error) {
        calls << QStringLiteral("error %1 %2")
                     .arg(error)
                     .arg(current ? current->program() : QStringLiteral("none"));
    }
    // Repeated read signals are merged into one entry, so the expected call lists stay fixed
    // however the output is split into chunks.
    void stepRead() {
        if (calls.isEmpty() || calls.last() != QLatin1String("read"))
            calls << QStringLiteral("read");
    }
    void stepFinished(int exitCode, QProcess::ExitStatus) {
        calls << QStringLiteral("finished %1").arg(exitCode);
    }
    void stepStarted() {
        calls << QStringLiteral("started");
    }
};

class TestClientRunner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void filesAndPassword_data();
    void filesAndPassword();
    void failedStart();
    void results_data();
    void results();
    void outputDroppedAsItComes();
    void lastWords_data();
    void lastWords();
    void stepSlotsFireInsideTheWait();
    void ownerStoresBeforeStarting();
    void previousProcessReleased();
    void failedBeforeRunning_data();
    void failedBeforeRunning();

private:
    // The member pointers are listed in the order error, read, finished, started, which is the
    // order StepSlots takes them.
    const StepSlots<Owner> m_slots = {&Owner::stepError, &Owner::stepRead, &Owner::stepFinished,
                                      &Owner::stepStarted};
};

// QtTest calls init before every test function, so each test runs with connect warnings turned
// into failures.
void TestClientRunner::init() {
    failOnConnectWarnings();
}

void TestClientRunner::filesAndPassword_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<bool>("postgres");
    QTest::newRow("truncate, no password") << false << false;
    QTest::newRow("append, PostgreSQL password") << true << true;
}

void TestClientRunner::filesAndPassword() {
    QFETCH(bool, append);
    QFETCH(bool, postgres);
    // Clears any inherited PGPASSWORD, so a password in the output can only come from the setup.
    qunsetenv("PGPASSWORD");
    QTemporaryDir folder;
    QFile input(folder.filePath("in.sql"));
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.write("SELECT 1;");
    input.close();
    QFile output(folder.filePath("out.sql"));
    QVERIFY(output.open(QIODevice::WriteOnly));
    output.write("before|");
    output.close();

    Owner window;
    StepSetup setup;
    setup.inputFile = input.fileName();
    setup.outputFile = output.fileName();
    setup.outputMode = append ? QIODevice::Append : QIODevice::Truncate;
    if (postgres)
        setup.postgresPassword = QStringLiteral("pass word");
    // ECHOARGS is expected to write each argument and the PGPASSWORD entry followed by a NUL byte,
    // then copy its input. With append and a password, out.sql becomes "before|a
    // b\0PGPASSWORD=pass word\0SELECT 1;". The spaces check that the argument and the password
    // each stay whole.
    startStep(renewStepProcess(window.current, &window, m_slots),
              CommandLine(QStringLiteral(ECHOARGS)).arg(QStringLiteral("a b")), setup);
    QCOMPARE(window.current->parent(), &window);
    // startStep does not block, so the slots only fire while QTRY_COMPARE spins the event loop.
    QTRY_COMPARE(window.calls, QStringList({"started", "finished 0"}));

    QVERIFY(output.open(QIODevice::ReadOnly));
    QByteArray expected = QByteArray(append ? "before|" : "") + "a b" + '\0';
    if (postgres)
        expected += QByteArray("PGPASSWORD=pass word") + '\0';
    QCOMPARE(output.readAll(), expected + "SELECT 1;");
}

void TestClientRunner::failedStart() {
    Owner window;
    // Renewing the process alone must not trigger any slot.
    renewStepProcess(window.current, &window, m_slots);
    QVERIFY(window.calls.isEmpty());
    // A program that cannot be started must produce exactly one error entry, with no "started" or
    // "finished" entry.
    startStep(*window.current, CommandLine(QStringLiteral("/nonexistent/xelo-no-such-program")));
    QTRY_COMPARE(
        window.calls,
        QStringList(
            {QStringLiteral("error %1 /nonexistent/xelo-no-such-program").arg(QProcess::FailedToStart)}));
}

void TestClientRunner::results_data() {
    QTest::addColumn<int>("errLines");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("silent success") << 0 << 0 << true;
    QTest::newRow("failure with words") << 3 << 2 << false;
    QTest::newRow("words on success") << 1 << 0 << true;
    // About 140 KiB of error: only the end is kept.
    QTest::newRow("long error") << 15000 << 1 << false;
}

void TestClientRunner::results() {
    QFETCH(int, errLines);
    QFETCH(int, exitCode);
    QFETCH(bool, succeeded);
    const ClientResult result = runClient(noisy(0, errLines, exitCode), StepSetup());
    QVERIFY(result.started);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.succeeded(), succeeded);
    if (errLines == 0) {
        QCOMPARE(result.errorText, QString());
        return;
    }
    // The text must end with the last line whatever was cut, and it must never grow past the kept
    // size.
    QVERIFY(result.errorText.endsWith(QStringLiteral("line %1").arg(errLines - 1)));
    QVERIFY(result.errorText.size() <= ClientOutput::KEPT_ERROR_BYTES);
    QCOMPARE(result.errorText.startsWith(QStringLiteral("line 0")),
             errLines * 12 < ClientOutput::KEPT_ERROR_BYTES);
}

void TestClientRunner::outputDroppedAsItComes() {
    QProcess process;
    qint64 largestBuffer = 0;
    // Records the largest backlog each time standard output arrives while runClient waits on this
    // same process.
    connect(&process, &QProcess::readyReadStandardOutput, this,
            [&] { largestBuffer = qMax(largestBuffer, process.bytesAvailable()); });
    const ClientResult result = runClient(process, noisy(256, 1, 0), StepSetup());
    QVERIFY(result.succeeded());
    QCOMPARE(result.errorText, QStringLiteral("line 0"));
    // Read a pipe's worth at a time, never gathered.
    QVERIFY2(largestBuffer < 16 * 1024 * 1024, qPrintable(QString::number(largestBuffer)));
    // After runClient returns, no unread output is left in the process.
    QCOMPARE(process.bytesAvailable(), 0);
}

// Lines "line 0" ... joined with line feeds, each padded with "x" to width characters when given.
static QString numberedLines(int first, int count, int width = 0) {
    QStringList lines;
    for (int i = first; i < first + count; ++i)
        lines << QStringLiteral("line %1").arg(i).leftJustified(width, QLatin1Char('x'));
    return lines.join(QLatin1Char('\n'));
}

void TestClientRunner::lastWords_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("shown");
    // Strings of exactly the character limit, used to probe the edges of the cut.
    const QString wide = QString(ClientOutput::BOX_CHARACTERS, QLatin1Char('w'));
    const QString tail = QString(ClientOutput::BOX_CHARACTERS, QLatin1Char('t'));

    QTest::newRow("nothing") << QString() << QString();
    QTest::newRow("one line") << "ERROR 1146 (42S02) at line 1: Table 'x' doesn't exist"
                              << "ERROR 1146 (42S02) at line 1: Table 'x' doesn't exist";
    QTest::newRow("20 lines, all of them") << numberedLines(0, 20) << numberedLines(0, 20);
    QTest::newRow("21 lines, the last 20") << numberedLines(0, 21) << "…\n" + numberedLines(1, 20);
    QTest::newRow("100,000 lines, the last 20")
        << numberedLines(0, 100000) << "…\n" + numberedLines(99980, 20);
    // 20 lines of 150 characters are 3,019: the whole lines within 2,000 stay, 13 of them.
    QTest::newRow("long lines, the whole ones that fit")
        << numberedLines(0, 20, 150) << "…\n" + numberedLines(7, 13, 150);
    // Two characters plus the chopped string come to exactly the limit, so nothing is cut.
    QTest::newRow("2,000 characters, all of them") << "a\n" + wide.chopped(2) << "a\n" + wide.chopped(2);
    // Two characters over the limit: the short first line is dropped, and the full-width line
    // after it stays whole.
    QTest::newRow("cut just after a line end, that line whole") << "a\n" + wide << "…\n" + wide;
    // When no whole line fits, the last limit's worth of characters is kept after "…" with no line
    // break.
    QTest::newRow("one line too long, its end") << "head " + tail << "…" + tail;
    QTest::newRow("a long last line after short ones, its end")
        << numberedLines(0, 3) + "\nhead " + tail << "…" + tail;
}

void TestClientRunner::lastWords() {
    QFETCH(QString, words);
    QFETCH(QString, shown);
    QCOMPARE(ClientOutput::lastWords(words), shown);
}

void TestClientRunner::stepSlotsFireInsideTheWait() {
    Owner owner;
    // runClient blocks, yet the owner's slots must fire before it returns, so the calls are
    // checked without QTRY. One MiB of output yields the single merged "read".
    const ClientResult result =
        runClient(renewStepProcess(owner.current, &owner, m_slots), noisy(1, 0, 4), StepSetup());
    QCOMPARE(result.exitCode, 4);
    QCOMPARE(owner.calls, QStringList({"started", "read", "finished 4"}));

    owner.calls.clear();
    const ClientResult missing =
        runClient(renewStepProcess(owner.current, &owner, m_slots),
                  CommandLine(QStringLiteral("/nonexistent/xelo-no-such-client")), StepSetup());
    // A missing client leaves started false but still gives error text and one error entry.
    QVERIFY(!missing.started);
    QVERIFY(!missing.errorText.isEmpty());
    QCOMPARE(owner.calls,
             QStringList(
                 {QStringLiteral("error %1 /nonexistent/xelo-no-such-client").arg(QProcess::FailedToStart)}));
}

// A start that fails inside the start call, as every failed start does on Windows (here: an input file
// that cannot be opened), reaches a slot that already finds the new process current.
void TestClientRunner::ownerStoresBeforeStarting() {
    Owner owner;
    // Runs a first process so owner.current already points to an older program. If the new process
    // were stored only after the start call, the error would name that older program.
    runClient(renewStepProcess(owner.current, &owner, m_slots), noisy(0, 0, 0), StepSetup());
    owner.calls.clear();

    StepSetup setup;
    setup.inputFile = QStringLiteral("/nonexistent/xelo-input.sql");
    // The unopenable input file makes the start fail inside startStep itself, so the errors are
    // checked at once with no event loop.
    startStep(renewStepProcess(owner.current, &owner, m_slots), CommandLine(QStringLiteral("/bin/cat")),
              setup);
    // Qt reports this failure more than once; each report must name the process that failed.
    QVERIFY(!owner.calls.isEmpty());
    for (const QString& call : std::as_const(owner.calls))
        QCOMPARE(call, QStringLiteral("error %1 /bin/cat").arg(QProcess::FailedToStart));
}

void TestClientRunner::previousProcessReleased() {
    Owner owner;
    QProcess& first = renewStepProcess(owner.current, &owner, m_slots);
    runClient(first, noisy(0, 0, 0), StepSetup());
    // A guarded pointer becomes null once the first process is deleted.
    const QPointer<QProcess> previous(&first);
    QProcess& second = renewStepProcess(owner.current, &owner, m_slots);
    QCOMPARE(owner.current, &second);
    QCOMPARE(second.parent(), &owner);
    // The old process may be deleted only when events are processed, hence QTRY. Afterwards only
    // the new process is left as a child of the owner.
    QTRY_VERIFY(previous.isNull());
    QCOMPARE(owner.findChildren<QProcess*>().size(), 1);
}

void TestClientRunner::failedBeforeRunning_data() {
    QTest::addColumn<QString>("errorOutput");
    QTest::addColumn<bool>("beforeRunning");
    QTest::newRow("MariaDB, access denied")
        << "ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using password: YES)" << true;
    QTest::newRow("MariaDB, no server")
        << "ERROR 2002 (HY000): Can't connect to server on '127.0.0.1' (115)" << true;
    QTest::newRow("MySQL 5.1, no server")
        << "ERROR 2003 (HY000): Can't connect to MySQL server on '127.0.0.1' (10061)" << true;
    QTest::newRow("MariaDB, statement part way")
        << "--------------\nINSERT INTO t VALUES (1)\n--------------\n\nERROR 1146 (42S02) at line 12: Table "
           "'veldin.t' doesn't exist"
        << false;
    QTest::newRow("MySQL 5.1, statement part way")
        << "ERROR 1064 (42000) at line 3: You have an error in your SQL syntax" << false;
    QTest::newRow("psql, no server") << "psql: error: connection to server at \"127.0.0.1\", port 5433 "
                                        "failed: Connection refused\n\tIs the "
                                        "server running on that host and accepting TCP/IP connections?"
                                     << true;
    QTest::newRow("psql, wrong password")
        << "psql: error: connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
           "authentication failed for user \"postgres\""
        << true;
    QTest::newRow("older psql, no server") << "psql: could not connect to server: Connection refused" << true;
    QTest::newRow("psql in French, no server")
        << QStringLiteral("psql: erreur : la connexion au serveur sur « 127.0.0.1 », port 5433 a échoué : "
                          "Connexion refusée")
        << true;
    QTest::newRow("psql in French, wrong password")
        << QStringLiteral(
               "psql: erreur : la connexion au serveur sur « 127.0.0.1 », port 5432 a échoué : FATAL:  "
               "l'authentification par mot de passe a échoué pour l'utilisateur « postgres »")
        << true;
    QTest::newRow("psql, statement part way")
        << "psql:<stdin>:40: ERROR:  relation \"nowhere\" does not exist" << false;
    QTest::newRow("psql in French, statement part way")
        << QStringLiteral("psql:<stdin>:40: ERREUR:  la relation « nowhere » n'existe pas") << false;
    // Empty error output does not count as failing before running.
    QTest::newRow("no words") << QString() << false;
}

void TestClientRunner::failedBeforeRunning() {
    QFETCH(QString, errorOutput);
    QFETCH(bool, beforeRunning);
    QCOMPARE(::failedBeforeRunning(errorOutput), beforeRunning);
}

// Runs the tests without a GUI application object. The included moc file supplies the meta-object
// code for the two QObject classes defined here.
QTEST_GUILESS_MAIN(TestClientRunner)
#include "tst_clientrunner.moc"
