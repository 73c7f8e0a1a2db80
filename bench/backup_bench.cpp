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
#include <QLoggingCategory>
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

const QString common = QStringLiteral("veldin");
const QString schoolYear = QStringLiteral("xbench_2024_2025");

// Quits the event loop once the chain has shown its closing box (the chain ends right after it).
class EndingDialogs : public ScriptedDialogs {
public:
    QString closingText;
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        if (buttons == QMessageBox::Ok) {
            closingText = text;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return ScriptedDialogs::message(parent, icon, title, text, buttons, defaultButton);
    }
};

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Child mode: one backup through the menu action; prints "seconds peak-KiB".
int runChain(const QString& destination) {
    TemporarySettings settings;
    EndingDialogs dialogs;
    useBenchServer(common, schoolYear);
    MainWindow window;
    dialogs.answerFiles({destination});
    dialogs.answerButton(QMessageBox::No);
    QElapsedTimer timer;
    timer.start();
    window.findChild<QAction*>(QStringLiteral("actionBaseDeDonneesSauvegarder"))->trigger();
    qApp->exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (dialogs.closingText != QStringLiteral("Sauvegarde effectuée avec succès.")) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(dialogs.closingText));
        return 1;
    }
    std::printf("%.3f %ld\n", seconds, peakKilobytes());
    return 0;
}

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
    const QString archive = backupFilePath(temp.path(), QString(), stamp, ARCHIVE_EXTENSION);
    const QStringList databases = AppSettings::getDatabases();
    if (!run(mysqlDumpCommandLine(AppSettings::getServer(), AppSettings::getPort(),
                                  AppSettings::getPassword(), databases, QStringList()),
             dump))
        return -1;
    steps[0] = timer.nsecsElapsed() / 1e9;
    QFile file(dump);
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    file.write(photosTableStatements(databases).toUtf8());
    file.close();
    if (!run(zipCommandLine(sevenZipExecutablePath(), archive, dump)))
        return -1;
    steps[1] = timer.nsecsElapsed() / 1e9 - steps[0];

    using Parameters = CryptoPP::DataParametersInfo<8, 16, 20, 8, 200>;
    using Encryptor = CryptoPP::DataEncryptorWithMAC<CryptoPP::DES_EDE2, CryptoPP::SHA1,
                                                     CryptoPP::HMAC<CryptoPP::SHA1>, Parameters>;
    const std::string key = CRYPTO_PASSPHRASE.toStdString();
    const QString out = backupFilePath(destination, QString(), stamp, BACKUP_EXTENSION);
    CryptoPP::FileSource(archive.toUtf8().constData(), true,
                         new Encryptor(key.c_str(), new CryptoPP::FileSink(out.toUtf8().constData())));
    temp.remove();
    const double total = timer.nsecsElapsed() / 1e9;
    steps[2] = total - steps[0] - steps[1];
    return total;
}

qint64 folderBytes(const QString& path) {
    qint64 total = 0;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

// Runs the chain in a child process, so that its peak memory is the program's alone.
bool chainInChild(const QString& destination, double* seconds, long* peak) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--chain"), destination});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    *seconds = fields.value(0).toDouble();
    *peak = fields.value(1).toLong();
    return true;
}

int runBench(int megabytes) {
    QString why;
    if (!TestServers::available(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    useBenchServer(common, schoolYear);
    QTemporaryDir destination;

    struct Size {
        int megabytes;
        long peak = 0;
        double bestChain = 1e9;
        double bestHand = 1e9;
        qint64 backupBytes = 0;
    };
    Size sizes[] = {{std::max(1, megabytes / 10)}, {megabytes}};
    for (Size& size : sizes) {
        std::printf("Generating about %d MB ...\n", size.megabytes);
        std::fflush(stdout);
        if (!fillBenchDatabases(common, schoolYear, size.megabytes))
            return 1;
        // Alternate, so that caches favour neither side; keep the best of each.
        for (int round = 0; round < 2; ++round) {
            double steps[3] = {};
            const double hand = runByHand(destination.path(), steps);
            double chain = 0;
            long peak = 0;
            if (hand < 0 || !chainInChild(destination.path(), &chain, &peak)) {
                std::fprintf(stderr, "a run failed\n");
                return 1;
            }
            size.backupBytes = folderBytes(destination.path()) / 2;
            QDir(destination.path()).removeRecursively();
            QDir().mkpath(destination.path());
            std::printf("  round %d: by hand %.2f s (dump %.2f, 7za %.2f, cipher %.2f), chain %.2f s, "
                        "chain peak memory %ld KiB\n",
                        round + 1, hand, steps[0], steps[1], steps[2], chain, peak);
            std::fflush(stdout);
            size.bestHand = std::min(size.bestHand, hand);
            size.bestChain = std::min(size.bestChain, chain);
            size.peak = std::max(size.peak, peak);
        }
    }
    QString output, error;
    SuiteFixture::runSql(
        QStringLiteral("DROP DATABASE `%1`; DROP DATABASE `%2`;").arg(common, schoolYear).toUtf8(), &output,
        &error);

    std::printf("\n%-12s %12s %12s %10s %8s %16s\n", "database", "backup file", "by hand", "chain", "ratio",
                "chain peak RSS");
    for (const Size& size : sizes) {
        std::printf("%9d MB %9.1f MB %10.2f s %8.2f s %8.3f %12ld KiB\n", size.megabytes,
                    size.backupBytes / 1048576.0, size.bestHand, size.bestChain,
                    size.bestChain / size.bestHand, size.peak);
    }
    std::printf("target: ratio <= 1.05 at %d MB; peak memory the same at both sizes\n", megabytes);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QStringLiteral("--chain")) {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        return runChain(arguments.value(2));
    }
    const int megabytes = arguments.value(1).isEmpty() ? 250 : arguments.value(1).toInt();
    return runBench(megabytes);
}
