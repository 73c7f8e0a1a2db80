// Backs up a generated MariaDB database through the program's backup chain and, in the same run,
// does the same work by hand (the same mysqldump and 7za command lines, then the same Crypto++
// chain); prints the time ratio and the program's own peak memory at two database sizes.
//
// Run through bench/backup-bench.sh, which starts a throwaway server.

#include "appsettings.h"
#include "backupfiles.h"
#include "benchdata.h"
#include "commandlines.h"
#include "constants.h"
#include "installpaths.h"
#include "mainwindow.h"
#include "platform.h"
#include "scripteddialogs.h"
#include "suitefixture.h"
#include "temporarysettings.h"
#include "testservers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cryptopp/default.h>
#include <cryptopp/des.h>
#include <cryptopp/files.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// Both the parent and the --chain child pass these two names to useBenchServer, so both sides back
// up the same pair of databases.
const QString common = QStringLiteral("veldin");
const QString schoolYear = QStringLiteral("xbench_2024_2025");

// Quits the event loop once the chain has shown its closing box (the chain ends right after it).
class EndingDialogs : public ScriptedDialogs {
public:
    // Text of the last box that offered only an OK button; runChain compares it with the success
    // message once the event loop has ended.
    QString closingText;
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        // Only boxes whose sole button is OK end the run. The quit goes through a zero timer, so
        // it runs after this box returns and the event loop resumes, and the scripted answer below
        // is still given.
        if (buttons == QMessageBox::Ok) {
            closingText = text;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return ScriptedDialogs::message(parent, icon, title, text, buttons, defaultButton);
    }
};

// Highest resident size this process has reached so far; on Linux getrusage reports it in KiB, the
// unit printed.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The program's own processor time, its children's left out: the cipher, and anything that spins.
double ownCpuSeconds() {
    // User plus system time of this process only; mysqldump and 7za run as children and are left
    // out. Example: 1 s 200000 µs of user and 0 s 300000 µs of system time give 1.5.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// When the chain's dump and 7-Zip steps ended, read from its own debug lines, so that the chain's
// seconds split as the by-hand ones do.
QElapsedTimer chainTimer;
double dumpEnded = 0;
double zipEnded = 0;

// As the message handler it replaces the default output, so debug lines are no longer printed.
// Only exact matches of the two texts stamp a time; a step whose line never comes keeps its time
// at zero.
void recordStepEnds(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message == QStringLiteral("Dump finished successfully"))
        dumpEnded = chainTimer.nsecsElapsed() / 1e9;
    else if (message == QStringLiteral("Compression de la sauvegarde terminée"))
        zipEnded = chainTimer.nsecsElapsed() / 1e9;
}

// Child mode: one backup through the menu action; prints "seconds peak-KiB dump-end zip-end cpu-seconds".
int runChain(const QString& destination) {
    // Installed before the window is built, so every line the chain logs passes through
    // recordStepEnds.
    qInstallMessageHandler(recordStepEnds);
    TemporarySettings settings;
    EndingDialogs dialogs;
    useBenchServer(common, schoolYear);
    MainWindow window;
    // Answers are queued before the action fires: the file dialog gets the destination and the
    // question gets No.
    dialogs.answerFiles({destination});
    dialogs.answerButton(QMessageBox::No);
    // Started after the window is built, so its construction is not timed; recordStepEnds reads
    // this same timer.
    chainTimer.start();
    window.findChild<QAction*>(QStringLiteral("actionBaseDeDonneesSauvegarder"))->trigger();
    // Returns once EndingDialogs has queued the quit.
    qApp->exec();
    const double seconds = chainTimer.nsecsElapsed() / 1e9;
    if (dialogs.closingText != QStringLiteral("Sauvegarde effectuée avec succès.")) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(dialogs.closingText));
        return 1;
    }
    // Five fields, in the order chainInChild parses them.
    std::printf("%.3f %ld %.3f %.3f %.3f\n", seconds, peakKilobytes(), dumpEnded, zipEnded, ownCpuSeconds());
    return 0;
}

// Runs a command line to its end with no timeout; true only for a normal exit with code zero. With
// outputFile set, standard output goes into that file, which is how the dump reaches disk.
bool run(const CommandLine& command, const QString& outputFile = QString()) {
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    platform::startCommand(process, command);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The same steps without the program: dump, append, pack, encrypt; the time of each step in steps.
double runByHand(const QString& destination, double steps[3]) {
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir temp;
    const QString stamp = QStringLiteral("byhand");
    const QString dump = backupFilePath(temp.path(), QString(), stamp, SQL_EXTENSION);
    // Dump and archive stay in the temporary folder; only the encrypted file is written into
    // destination.
    const QString archive = backupFilePath(temp.path(), QString(), stamp, ARCHIVE_EXTENSION);
    const QStringList databases = AppSettings::getDatabases();
    // Returns -1 when the dump fails, which runBench tests with >= 0.
    if (!run(mysqlDumpCommandLine(AppSettings::getServer(), AppSettings::getPort(),
                                  AppSettings::getPassword(), databases, QStringList()),
             dump))
        return -1;
    // steps hold durations, not end times: each is the elapsed time so far minus the steps before
    // it.
    steps[0] = timer.nsecsElapsed() / 1e9;
    QFile file(dump);
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    // Appended before packing, so the photo statements end up inside the archive.
    file.write(photosTableStatements(databases).toUtf8());
    file.close();
    if (!run(zipCommandLine(sevenZipExecutablePath(), archive, dump)))
        return -1;
    steps[1] = timer.nsecsElapsed() / 1e9 - steps[0];

    using Parameters = CryptoPP::DataParametersInfo<8, 16, 20, 8, 200>;
    using Encryptor = CryptoPP::DataEncryptorWithMAC<CryptoPP::DES_EDE2, CryptoPP::SHA1,
                                                     CryptoPP::HMAC<CryptoPP::SHA1>, Parameters>;
    // The same Encryptor type and passphrase appear in cipherbench.cpp.
    const std::string key = CRYPTO_PASSPHRASE.toStdString();
    const QString out = backupFilePath(destination, QString(), stamp, BACKUP_EXTENSION);
    // With pumpAll set, the whole archive passes through the encryptor into the sink within this
    // statement, and the temporary FileSource is destroyed at its end, before the time is read.
    CryptoPP::FileSource(archive.toUtf8().constData(), true,
                         new Encryptor(key.c_str(), new CryptoPP::FileSink(out.toUtf8().constData())));
    // Removed before the last reading, so cleanup counts in the by-hand time.
    temp.remove();
    const double total = timer.nsecsElapsed() / 1e9;
    steps[2] = total - steps[0] - steps[1];
    return total;
}

// Sums the sizes of the regular files directly in path; subfolders are not entered.
qint64 folderBytes(const QString& path) {
    qint64 total = 0;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

// Runs the chain in a child process, so that its peak memory is the program's alone.
bool chainInChild(const QString& destination, double* seconds, long* peak, double steps[3], double* cpu) {
    // Standard error is forwarded, so the child's failure message appears in the terminal, while
    // standard output is kept for the result line.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--chain"), destination});
    // A failed start, a crash or a nonzero exit code returns false, and runBench then stops.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    *seconds = fields.value(0).toDouble();
    *peak = fields.value(1).toLong();
    steps[0] = fields.value(2).toDouble();
    // Example: "12.0 80000 5.0 9.0 3.1" gives a dump of 5 s, 7-Zip of 4 s and a cipher and end of
    // 3 s. A missing field reads as zero.
    steps[1] = fields.value(3).toDouble() - steps[0];
    steps[2] = *seconds - steps[0] - steps[1];
    *cpu = fields.value(4).toDouble();
    return true;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    // Odd counts take the middle value; even counts average the two middle ones: {4, 1, 3, 2}
    // sorts to 1 2 3 4 and gives 2.5.
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

int runBench(int megabytes, int rounds) {
    QString why;
    if (!TestServers::available(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    // Points this process at the server too, so fillBenchDatabases and runByHand use the same
    // settings the child sets.
    useBenchServer(common, schoolYear);
    QTemporaryDir destination;

    struct Size {
        explicit Size(int mb)
            : megabytes(mb) {}
        int megabytes;
        long peak = 0;
        QList<double> chain;
        QList<double> hand;
        QList<double> ratios;
        qint64 backupBytes = 0;
    };
    // A tenth of the requested size, at least 1 MB, then the full size: 250 gives 25 and 250, 5
    // gives 1 and 5.
    Size sizes[] = {Size(std::max(1, megabytes / 10)), Size(megabytes)};
    for (Size& size : sizes) {
        std::printf("Generating about %d MB ...\n", size.megabytes);
        std::fflush(stdout);
        // Each size refills the databases from scratch, since fillBenchDatabases drops them first.
        if (!fillBenchDatabases(common, schoolYear, size.megabytes))
            return 1;
        // Alternate which side goes first, so that caches and a loaded machine favour neither.
        for (int round = 0; round < rounds; ++round) {
            double handSteps[3] = {};
            double chainSteps[3] = {};
            double hand = 0;
            double chain = 0;
            long peak = 0;
            double cpu = 0;
            bool ok = true;
            for (int side = 0; side < 2 && ok; ++side) {
                // An even sum runs by hand: round 0 goes by hand then chain, round 1 chain then by
                // hand, matching the "first" label printed below.
                if ((side + round) % 2 == 0)
                    ok = (hand = runByHand(destination.path(), handSteps)) >= 0;
                else
                    ok = chainInChild(destination.path(), &chain, &peak, chainSteps, &cpu);
            }
            if (!ok) {
                std::fprintf(stderr, "a run failed\n");
                return 1;
            }
            // Each round leaves one backup file per side, so half the folder's bytes is about one
            // file. removeRecursively deletes the folder itself, hence the mkpath.
            size.backupBytes = folderBytes(destination.path()) / 2;
            QDir(destination.path()).removeRecursively();
            QDir().mkpath(destination.path());
            std::printf(
                "  round %d (%s first): by hand %.2f s (dump %.2f, 7za %.2f, cipher %.2f), chain %.2f s "
                "(dump %.2f, 7za %.2f, cipher and end %.2f; its own processor time %.2f s), ratio %.3f, "
                "chain "
                "peak memory %ld KiB\n",
                round + 1, round % 2 ? "chain" : "by hand", hand, handSteps[0], handSteps[1], handSteps[2],
                chain, chainSteps[0], chainSteps[1], chainSteps[2], cpu, chain / hand, peak);
            std::fflush(stdout);
            size.hand << hand;
            size.chain << chain;
            size.ratios << chain / hand;
            // Only the highest peak over all rounds is kept for the size.
            size.peak = std::max(size.peak, peak);
        }
    }
    QString output, error;
    // Both databases are dropped once both sizes are done; errors here are not checked.
    SuiteFixture::runSql(
        QStringLiteral("DROP DATABASE `%1`; DROP DATABASE `%2`;").arg(common, schoolYear).toUtf8(), &output,
        &error);

    // Ratios of the best times, of the median times, and the median of each round's own ratio.
    std::printf("\n%-12s %12s %22s %22s %22s %16s\n", "database", "backup file", "by hand best/median",
                "chain best/median", "ratio best/med/rounds", "chain peak RSS");
    for (const Size& size : sizes) {
        // Each side's best is its fastest round; every ratio is chain over by hand, so below 1
        // means the chain was faster.
        const double bestHand = *std::min_element(size.hand.cbegin(), size.hand.cend());
        const double bestChain = *std::min_element(size.chain.cbegin(), size.chain.cend());
        std::printf("%9d MB %9.1f MB %9.2f s /%7.2f s %9.2f s /%7.2f s %6.3f /%6.3f /%6.3f %12ld KiB\n",
                    size.megabytes, size.backupBytes / 1048576.0, bestHand, median(size.hand), bestChain,
                    median(size.chain), bestChain / bestHand, median(size.chain) / median(size.hand),
                    median(size.ratios), size.peak);
    }
    std::printf("target: ratio <= 1.05 at %d MB; peak memory the same at both sizes\n", megabytes);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication exists, so no display is needed, in the child as well.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The child mode started by chainInChild.
    if (arguments.value(1) == QStringLiteral("--chain"))
        return runChain(arguments.value(2));
    // Defaults are 250 MB and 4 rounds; rounds are raised to at least 1.
    const int megabytes = arguments.value(1).isEmpty() ? 250 : arguments.value(1).toInt();
    const int rounds = arguments.value(2).isEmpty() ? 4 : std::max(1, arguments.value(2).toInt());
    return runBench(megabytes, rounds);
}
