// A patch whose statements print a great deal (by default 400 MiB of rows) run through "Mettre à jour la
// base de données": the program's peak memory, which must not grow with what the client prints.
//
// Run through bench/scriptoutput-bench.sh, which starts a throwaway server.

#include "benchdata.h"
#include "constants.h"
#include "mainwindow.h"
#include "passphrasecipher.h"
#include "scripteddialogs.h"
#include "temporarysettings.h"
#include "testservers.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>

namespace {} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int mebibytes = app.arguments().value(1).isEmpty() ? 400 : app.arguments().value(1).toInt();
    QString why;
    if (!TestServers::available(&why))
        qFatal("%s", qPrintable(why));
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    TemporarySettings settings;
    TestServers::useServer(0);

    QTemporaryDir folder;
    const QString sql = folder.filePath(QStringLiteral("noisy.sql"));
    QFile script(sql);
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(sql));
    script.write(
        QStringLiteral("SELECT REPEAT('x', 1048576) FROM mysql.seq_1_to_%1;\n").arg(mebibytes).toUtf8());
    script.close();
    const QString patch = folder.filePath(QStringLiteral("noisy.patch"));
    encryptFile(sql, patch, CRYPTO_PASSPHRASE);

    ScriptedDialogs dialogs;
    Dialogs::install(&dialogs);
    dialogs.answerFiles({patch});
    MainWindow window;
    const qint64 before = statusKiB("VmHWM:");
    QElapsedTimer timer;
    timer.start();
    window.findChild<QAction*>(QStringLiteral("actionBaseDeDonneesMettreAJour"))->trigger();
    const qint64 elapsed = timer.elapsed();
    const qint64 peak = statusKiB("VmHWM:");
    Dialogs::install(nullptr);
    if (dialogs.texts().value(1) != QStringLiteral("Exécution du script effectuée avec succès."))
        qFatal("the patch failed: %s", qPrintable(dialogs.texts().join(QLatin1String(" / "))));

    std::printf(
        "patch printing %d MiB: %lld ms; peak memory %.0f MiB (%.0f MiB before the run; target < 150)\n",
        mebibytes, static_cast<long long>(elapsed), peak / 1024.0, before / 1024.0);
    return peak / 1024.0 < 150 ? 0 : 1;
}
