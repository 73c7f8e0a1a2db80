/*
 * Tests the step process helpers against a receiver that logs each step slot it gets.
 * renewStepProcess fills the null pointer with a process parented to the receiver, and startStep
 * runs it. Each test then waits for the logged slots. One test checks the input file, the output
 * file mode and the password through the bytes the program echoes; the other checks that a failed
 * start logs only the error.
 */
#include "commandlines.h"
#include "connectwarnings.h"
#include "stepprocess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Stands for the window: records which step slot ran, in order.
class StepReceiver : public QObject {
    Q_OBJECT

public:
    QStringList calls;

public slots:
    void stepError(QProcess::ProcessError error) {
        calls << QStringLiteral("error %1").arg(error);
    }
    void stepRead() {
        // Consecutive reads collapse into one entry, so the log does not depend on how the output
        // is split into chunks.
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

class TestStepProcess : public QObject {
    Q_OBJECT

private slots:
    void init();
    void filesAndPassword_data();
    void filesAndPassword();
    void failedStart();

private:
    // The receiver's four slots, handed to renewStepProcess for every process these tests make.
    const StepSlots<StepReceiver> m_slots = {&StepReceiver::stepError, &StepReceiver::stepRead,
                                             &StepReceiver::stepFinished, &StepReceiver::stepStarted};
};

void TestStepProcess::init() {
    failOnConnectWarnings();
}

void TestStepProcess::filesAndPassword_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<bool>("postgres");
    QTest::newRow("truncate, no password") << false << false;
    QTest::newRow("append, PostgreSQL password") << true << true;
}

void TestStepProcess::filesAndPassword() {
    QFETCH(bool, append);
    QFETCH(bool, postgres);
    // A PGPASSWORD inherited from the test environment would also be echoed and break the expected
    // bytes of the row without a password.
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

    StepReceiver window;
    StepSetup setup;
    setup.inputFile = input.fileName();
    setup.outputFile = output.fileName();
    setup.outputMode = append ? QIODevice::Append : QIODevice::Truncate;
    if (postgres)
        setup.postgresPassword = QStringLiteral("pass word");
    QProcess* process = nullptr;
    startStep(renewStepProcess(process, &window, m_slots),
              CommandLine(QStringLiteral(ECHOARGS)).arg(QStringLiteral("a b")), setup);
    // The window owns the process, so Qt deletes it with the window at the end of the test.
    QCOMPARE(process->parent(), &window);
    QTRY_COMPARE(window.calls, QStringList({"started", "finished 0"}));

    QVERIFY(output.open(QIODevice::ReadOnly));
    // The expected bytes assume ECHOARGS writes each argument with a trailing NUL, then PGPASSWORD
    // with its value when it is set, then its standard input; in append mode the earlier content
    // stays in front.
    QByteArray expected = QByteArray(append ? "before|" : "") + "a b" + '\0';
    if (postgres)
        expected += QByteArray("PGPASSWORD=pass word") + '\0';
    QCOMPARE(output.readAll(), expected + "SELECT 1;");
}

void TestStepProcess::failedStart() {
    StepReceiver window;
    QProcess* process = nullptr;
    renewStepProcess(process, &window, m_slots);
    // Connecting the slots alone must log nothing.
    QVERIFY(window.calls.isEmpty());
    startStep(*process, CommandLine(QStringLiteral("/nonexistent/xelo-no-such-program")));
    // Only the start error is expected, with no finished entry after it.
    QTRY_COMPARE(window.calls, QStringList({QStringLiteral("error %1").arg(QProcess::FailedToStart)}));
}

QTEST_GUILESS_MAIN(TestStepProcess)
#include "tst_stepprocess.moc"
