// Restores one backup through the window's restore chain and, in the same run, by hand with the same
// cipher, 7za and mysql command lines, and prints the ratio of the two times.
//   restore_bench BACKUP.XELO [RUNS]     (servers from XELO_TEST_SERVERS, as for the tests)

#include "appsettings.h"
#include "constants.h"
#include "installpaths.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "restore.h"
#include "scripteddialogs.h"
#include "temporarysettings.h"
#include "testservers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

bool runCommand(const QString& commandLine, const QString& standardInput = QString()) {
    QProcess process;
    if (!standardInput.isEmpty())
        process.setStandardInputFile(standardInput);
    platform::startCommandLine(process, commandLine);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

qint64 byHand(const QString& backup) {
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("BACKUP_VELDIN_0.7Z"));
    decryptFile(backup, archive, CRYPTO_PASSPHRASE);
    if (!runCommand(unzipCommandLine(sevenZipExecutablePath(), archive, folder.path())))
        qFatal("7za failed");
    const QStringList dumps = QDir(folder.path()).entryList({QStringLiteral("*.SQL")});
    if (dumps.size() != 1)
        qFatal("no dump in the archive");
    if (!runCommand(restoreCommandLine(0, AppSettings::getServer(), AppSettings::getPort(),
                                       AppSettings::getPassword()),
                    folder.filePath(dumps.first())))
        qFatal("mysql failed");
    return timer.elapsed();
}

qint64 throughChain(const QString& backup) {
    ScriptedDialogs dialogs;
    MainWindow window;
    auto* action = window.findChild<QAction*>(QStringLiteral("actionBaseDeDonneesRestaurer"));
    QEventLoop idle;
    QObject::connect(action, &QAction::enabledChanged, &idle, [&](bool enabled) {
        if (enabled)
            idle.quit();
    });
    dialogs.answerButton(QMessageBox::Yes);
    dialogs.answerFiles({backup});

    QElapsedTimer timer;
    timer.start();
    action->trigger();
    if (!action->isEnabled())
        idle.exec();
    const qint64 elapsed = timer.elapsed();
    if (dialogs.texts().value(2) != QStringLiteral("Restauration effectuée avec succès."))
        qFatal("the restore failed: %s", qPrintable(dialogs.texts().join(QLatin1String(" / "))));
    return elapsed;
}

qint64 median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: restore_bench BACKUP.XELO [RUNS]\n");
        return 2;
    }
    const QString backup = arguments.at(1);
    const int runs = arguments.size() > 2 ? arguments.at(2).toInt() : 3;
    QString why;
    if (!TestServers::available(&why))
        qFatal("%s", qPrintable(why));
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    TemporarySettings settings;
    const TestServer server = TestServers::mariadb();
    AppSettings::setVendor(0);
    AppSettings::setServer(server.host);
    AppSettings::setPort(server.port);
    AppSettings::setPassword(server.password);
    AppSettings::setDestination(QDir::tempPath());

    // Alternate the two so that neither gets the warmer caches.
    QList<qint64> chain;
    QList<qint64> hand;
    for (int run = 0; run < runs; ++run) {
        chain << throughChain(backup);
        hand << byHand(backup);
        std::printf("run %d: chain %lld ms, by hand %lld ms\n", run + 1, static_cast<long long>(chain.last()),
                    static_cast<long long>(hand.last()));
    }
    const double ratio = double(median(chain)) / double(median(hand));
    std::printf("median: chain %lld ms, by hand %lld ms, ratio %.3f (target <= 1.05)\n",
                static_cast<long long>(median(chain)), static_cast<long long>(median(hand)), ratio);
    return 0;
}
