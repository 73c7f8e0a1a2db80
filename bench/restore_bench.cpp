// Backs up the backup benchmark's generated database once through the backup chain, then restores
// that backup through the window's restore chain and, in the same run, by hand with the same cipher,
// 7za and mysql command lines, and prints the ratio of the two times.
//
// Run through bench/restore-bench.sh, which starts a throwaway server.

#include "appsettings.h"
#include "benchdata.h"
#include "commandlines.h"
#include "constants.h"
#include "installpaths.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "scripteddialogs.h"
#include "suitefixture.h"
#include "temporarysettings.h"
#include "testservers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Success needs all three: the process finished, it exited normally, and its exit code was 0. A
// non-empty standardInput names a file that is fed to the command as its input.
// waitForFinished(-1) has no time limit, so a client that hangs also hangs the bench.
bool runCommand(const CommandLine& command, const QString& standardInput = QString()) {
    QProcess process;
    if (!standardInput.isEmpty())
        process.setStandardInputFile(standardInput);
    platform::startCommand(process, command);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The timer covers every step: decryption into a temporary folder, 7za extraction, then mysql
// reading the dump. A failing step ends the whole process through qFatal instead of returning a
// time.
qint64 byHand(const QString& backup) {
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("BACKUP_VELDIN_0.7Z"));
    decryptFile(backup, archive, CRYPTO_PASSPHRASE);
    if (!runCommand(unzipCommandLine(sevenZipExecutablePath(), archive, folder.path())))
        qFatal("7za failed");
    // The archive must yield exactly one file matching *.SQL; none or several stops the bench.
    const QStringList dumps = QDir(folder.path()).entryList({QStringLiteral("*.SQL")});
    if (dumps.size() != 1)
        qFatal("no dump in the archive");
    // Vendor 0 is VENDOR_MYSQL, so this is the chain's own mysql line, and the extracted dump goes
    // in as its standard input.
    if (!runCommand(restoreCommandLine(0, AppSettings::getServer(), AppSettings::getPort(),
                                       AppSettings::getPassword()),
                    folder.filePath(dumps.first())))
        qFatal("mysql failed");
    // The chain's time includes the removal of its temporary folder, so this one does too.
    folder.remove();
    return timer.elapsed();
}

// The dialogs are answered before the trigger: Yes to the question and the backup file to the file
// prompt. Elapsed time runs from the trigger until the action is enabled again, which this code
// treats as the end of the restore.
qint64 throughChain(const QString& backup) {
    ScriptedDialogs dialogs;
    MainWindow window;
    auto* action = window.findChild<QAction*>(QStringLiteral("actionBaseDeDonneesRestaurer"));
    QEventLoop idle;
    // This is connected before the trigger so that the re-enabling signal cannot be missed.
    QObject::connect(action, &QAction::enabledChanged, &idle, [&](bool enabled) {
        if (enabled)
            idle.quit();
    });
    dialogs.answerButton(QMessageBox::Yes);
    dialogs.answerFiles({backup});

    QElapsedTimer timer;
    timer.start();
    action->trigger();
    // The loop is entered only if the action is still disabled. If it is already enabled, nothing
    // would ever quit the loop.
    if (!action->isEnabled())
        idle.exec();
    const qint64 elapsed = timer.elapsed();
    // value(2) gives an empty string when fewer than three texts were shown, so a short dialog
    // sequence also counts as a failure.
    if (dialogs.texts().value(2) != QStringLiteral("Restauration effectuée avec succès."))
        qFatal("the restore failed: %s", qPrintable(dialogs.texts().join(QLatin1String(" / "))));
    return elapsed;
}

const QString common = QStringLiteral("veldin");
const QString schoolYear = QStringLiteral("xbench_2024_2025");

// Triggers the backup with the destination folder and a No answer prepared in advance. Events are
// pumped, waking at least every 100 ms, until three dialogs have appeared. The destination must
// then hold exactly one .XELO file, and the last text must be the success message.
QString backUp(const QString& destination) {
    ScriptedDialogs dialogs;
    MainWindow window;
    dialogs.answerFiles({destination});
    dialogs.answerButton(QMessageBox::No);
    window.findChild<QAction*>(QStringLiteral("actionBaseDeDonneesSauvegarder"))->trigger();
    while (dialogs.shown().size() < 3)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const QStringList made = QDir(destination).entryList({QStringLiteral("*.XELO")}, QDir::Files);
    if (dialogs.texts().last() != QStringLiteral("Sauvegarde effectuée avec succès.") || made.size() != 1)
        qFatal("the backup failed: %s", qPrintable(dialogs.texts().join(QLatin1String(" / "))));
    return QDir(destination).filePath(made.first());
}

// The list is taken by value, so sorting it leaves the caller's list unchanged. An odd count gives
// the middle value, e.g. {3,1,2} gives 2. An even count gives the mean of the two middle values,
// e.g. {4,1,3,2} gives (2+3)/2 = 2.5. At least one value is needed; main keeps runs at 1 or more.
template <typename T> double median(QList<T> values) {
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? double(values.at(middle))
                             : (double(values.at(middle - 1)) + values.at(middle)) / 2;
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the window and its dialogs be created without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The first argument is the megabytes to generate (default 250); the second is the number of
    // runs (default 4, raised to at least 1). A non-numeric argument converts to 0.
    const int megabytes = arguments.value(1).isEmpty() ? 250 : arguments.value(1).toInt();
    const int runs = arguments.value(2).isEmpty() ? 4 : std::max(1, arguments.value(2).toInt());
    QString why;
    if (!TestServers::available(&why))
        qFatal("%s", qPrintable(why));
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    TemporarySettings settings;
    useBenchServer(common, schoolYear);

    std::printf("Generating about %d MB and backing it up ...\n", megabytes);
    std::fflush(stdout);
    if (!fillBenchDatabases(common, schoolYear, megabytes))
        return 1;
    QTemporaryDir destination;
    const QString backup = backUp(destination.path());
    std::printf("backup file: %.1f MB\n", QFileInfo(backup).size() / 1048576.0);

    // Alternate which goes first, so that neither always gets the warmer caches or the quieter machine.
    QList<qint64> chain;
    QList<qint64> hand;
    QList<double> ratios;
    // Each run appends one time to each list, plus that run's own chain-to-hand ratio.
    for (int run = 0; run < runs; ++run) {
        if (run % 2) {
            hand << byHand(backup);
            chain << throughChain(backup);
        } else {
            chain << throughChain(backup);
            hand << byHand(backup);
        }
        ratios << double(chain.last()) / double(hand.last());
        std::printf("run %d (%s first): chain %lld ms, by hand %lld ms, ratio %.3f\n", run + 1,
                    run % 2 ? "by hand" : "chain", static_cast<long long>(chain.last()),
                    static_cast<long long>(hand.last()), double(chain.last()) / double(hand.last()));
        std::fflush(stdout);
    }
    // Drops both generated databases. The output and error text are collected but not checked.
    QString output, error;
    SuiteFixture::runSql(
        QStringLiteral("DROP DATABASE `%1`; DROP DATABASE `%2`;").arg(common, schoolYear).toUtf8(), &output,
        &error);
    // The "best" figures are the fastest run of each method. The printed target of at most 1.05
    // applies to their ratio.
    const qint64 bestChain = *std::min_element(chain.cbegin(), chain.cend());
    const qint64 bestHand = *std::min_element(hand.cbegin(), hand.cend());
    std::printf("median: chain %.0f ms, by hand %.0f ms, ratio %.3f\n", median(chain), median(hand),
                median(chain) / median(hand));
    std::printf("best:   chain %lld ms, by hand %lld ms, ratio %.3f (target <= 1.05)\n",
                static_cast<long long>(bestChain), static_cast<long long>(bestHand),
                double(bestChain) / double(bestHand));
    // This can differ from the ratio of the medians, since each run's pair shares the same machine
    // conditions.
    std::printf("median of the runs' own ratios: %.3f\n", median(ratios));
    return 0;
}
