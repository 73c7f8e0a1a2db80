// Generates a school year whose base data dump to about the given size, exports them through the export
// dialog, then measures the import filter alone (throughput, peak memory against the file size) and the
// whole import through the import dialog against the same decrypt and mysql run done by hand.
//
// Run through bench/basedata-bench.sh, which starts a throwaway server.

#include "appsettings.h"
#include "basedatagroups.h"
#include "benchdata.h"
#include "commandlines.h"
#include "constants.h"
#include "dbhelpers.h"
#include "exportbasedatadialog.h"
#include "importbasedatadialog.h"
#include "insertfilter.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "scripteddialogs.h"
#include "suitefixture.h"
#include "temporarysettings.h"
#include "testservers.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace {

// Exported from SOURCE, imported into TARGET; main drops both at the end.
const QString SOURCE = QStringLiteral("xbench_2040_2041");
const QString TARGET = QStringLiteral("xbench_2041_2042");

// Any failure ends the program with the server's error text.
void runSql(const QString& sql) {
    QString output, error;
    if (!SuiteFixture::runSql(sql.toUtf8(), &output, &error))
        qFatal("SQL failed: %s", qPrintable(error));
}

// A school year from the creation script, without its reference rows.
void createEmptyYear(const QString& name) {
    // Drops and recreates the year, runs the creation script with [DATABASE] replaced by the name,
    // then deletes the rows of every table in every base data group, so the year holds none of
    // what an import brings.
    QFile script(QStringLiteral(DATABASE_SCRIPT));
    if (!script.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(script.fileName()));
    QString sql =
        QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 CHARACTER SET utf8;\n").arg(name) +
        QString::fromUtf8(script.readAll()).replace(QStringLiteral("[DATABASE]"), name) +
        QStringLiteral("SET FOREIGN_KEY_CHECKS=0;");
    for (const BaseDataGroup& group : BASE_DATA_GROUPS) {
        for (const QString& table : group.tables)
            sql += QStringLiteral("DELETE FROM %1.%2;").arg(name, table);
    }
    runSql(sql);
}

// Rows of about 630 bytes of dump per step, with the apostrophes, double quotes, semicolons and
// backslashes that real names and values hold.
void fillSource(int megabytes) {
    // Computed in 64 bits, since megabytes * 1048576 passes the int range from 2048 MB on.
    // Example: 100 MB gives 104857600 / 630, 166440 steps.
    const int steps = int(qint64(megabytes) * 1024 * 1024 / 630);
    createEmptyYear(SOURCE);
    // Contact, contactgroup, parametres_values and charge get one row per step; parametres gets a
    // fixed 1000 rows, every tenth name ending in _CHIEF. Four backslashes in the C++ text reach
    // the server as two, which it reads as one.
    runSql(
        QStringLiteral(
            "USE %1;\n"
            "INSERT INTO catcharge VALUES (1, 'Fonctionnement'), (2, 'Investissement');\n"
            "INSERT INTO cgroup VALUES (1, 'Administration'), (2, 'Enseignants');\n"
            "INSERT INTO contact SELECT seq, CONCAT('M. l''intendant \"', seq, '\" ; ', MD5(seq), ' \\\\ ', "
            "LEFT(MD5(seq + 1), 20)), CONCAT('+237 6', LPAD(seq, 8, '0')), CONCAT('contact', seq, "
            "'@ecole.example') FROM seq_1_to_%2;\n"
            "INSERT INTO contactgroup SELECT seq, 1 + seq % 2 FROM seq_1_to_%2;\n"
            "INSERT INTO parametres_values SELECT seq, CONCAT('VELDIN_PARAM_', seq), CONCAT('Valeur d''essai "
            "; "
            "\"', seq, '\" ', MD5(seq), MD5(seq + 2), MD5(seq + 3), ' \\\\n') FROM seq_1_to_%2;\n"
            "INSERT INTO charge SELECT seq, CONCAT('Achat d''un \"bureau\" n° ', seq, ' ; ', MD5(seq)), 1 + "
            "seq % 2 FROM seq_1_to_%2;\n"
            "INSERT INTO parametres (nom, valeur) SELECT CONCAT('VELDIN_', seq, IF(seq % 10 = 0, '_CHIEF', "
            "'')), CONCAT('Valeur ''', seq, '''') FROM seq_1_to_1000;\n")
            .arg(SOURCE)
            .arg(steps));
}

// Returns the path of the encrypted patch the export dialog writes into folder.
QString exportAll(const QString& folder) {
    ScriptedDialogs dialogs;
    Dialogs::install(&dialogs);
    const QString patch = folder + QStringLiteral("/base.patch");
    dialogs.answerFiles({patch});
    {
        ExportBaseDataDialog dialog;
        auto* databases = dialog.findChild<QComboBox*>(QStringLiteral("cbDatabase"));
        databases->setCurrentIndex(databases->findText(SOURCE));
        dialog.findChild<QPushButton*>(QStringLiteral("pbnExporter"))->click();
    }
    Dialogs::install(nullptr);
    // The second message shown must be the success text; otherwise every text shown is printed and
    // the program ends.
    if (dialogs.texts().value(1) != QStringLiteral("Exportation effectuée avec succès."))
        qFatal("the export failed: %s", qPrintable(dialogs.texts().join(QLatin1String(" / "))));
    return patch;
}

// Lets the peak resident size start again from the current one.
void resetPeak() {
    // Writing 5 to clear_refs is the Linux way to reset VmHWM to the current resident size;
    // without it each peak would carry the highest one of earlier work.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        qFatal("cannot reset the peak resident size");
}

QString readScript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    return in.readAll();
}

// For even counts it takes the upper of the two middle values: {3, 1, 4, 2} sorts to 1 2 3 4 and
// gives 3.
qint64 median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

qint64 throughDialog(const QString& patch) {
    ScriptedDialogs dialogs;
    Dialogs::install(&dialogs);
    dialogs.answerFiles({patch});
    // Any question the import asks is answered Yes.
    dialogs.answerButton(QMessageBox::Yes);
    qint64 elapsed = 0;
    {
        ImportBaseDataDialog dialog;
        auto* databases = dialog.findChild<QComboBox*>(QStringLiteral("cbDatabase"));
        databases->setCurrentIndex(databases->findText(TARGET));
        // Browse takes the scripted file answer before the timer starts, so only the import click
        // is timed.
        dialog.findChild<QPushButton*>(QStringLiteral("pbnParcourir"))->click();
        QElapsedTimer timer;
        timer.start();
        dialog.findChild<QPushButton*>(QStringLiteral("pbnImporter"))->click();
        // The import must finish within click() for this time to cover it; the messages are
        // checked only after.
        elapsed = timer.elapsed();
    }
    Dialogs::install(nullptr);
    // Here the success text must be the third message shown.
    if (dialogs.texts().value(2) != QStringLiteral("Importation effectuée avec succès."))
        qFatal("the import failed: %s", qPrintable(dialogs.texts().join(QLatin1String(" / "))));
    return elapsed;
}

// The timer covers the decrypt, the character set query and the mysql run, and the cleanup of the
// temporary folder is left out.
qint64 byHand(const QString& patch) {
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("import.sql"));
    // Decrypted into a temporary folder that is removed when folder goes out of scope.
    decryptFile(patch, script, CRYPTO_PASSPHRASE);
    QProcess mysql;
    // The decrypted script is fed to mysql through standard input.
    mysql.setStandardInputFile(script);
    // What it echoes is of no use here.
    mysql.setStandardOutputFile(QProcess::nullDevice());
    platform::startCommand(
        mysql, importRunCommandLine(
                   AppSettings::getServer(), AppSettings::getPort(), AppSettings::getPassword(), TARGET,
                   clientCharacterSet(VENDOR_MYSQL, AppSettings::getServer(), AppSettings::getPort(),
                                      ROOT_USER, AppSettings::getPassword())));
    // Waits with no timeout; any failure ends the program with mysql's error output.
    if (!mysql.waitForFinished(-1) || mysql.exitStatus() != QProcess::NormalExit || mysql.exitCode() != 0)
        qFatal("mysql failed: %s", mysql.readAllStandardError().constData());
    return timer.elapsed();
}

// Row counts of three target tables on one line, printed after each run to show that the imports
// brought the rows in.
QString targetCounts() {
    QString output, error;
    SuiteFixture::runSql(QStringLiteral("SELECT COUNT(*) FROM %1.contact UNION ALL SELECT COUNT(*) FROM "
                                        "%1.parametres_values UNION ALL SELECT COUNT(*) FROM %1.parametres;")
                             .arg(TARGET)
                             .toUtf8(),
                         &output, &error);
    return output.simplified();
}

} // namespace

int main(int argc, char** argv) {
    // A fixed threshold: large blocks go back to the system when freed, so each round's resident size
    // starts from what is really in use and the peaks compare with the file size.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Defaults are 100 MB and 3 runs, and runs are raised to at least 1.
    const int megabytes = arguments.value(1).isEmpty() ? 100 : arguments.value(1).toInt();
    const int runs = std::max(1, arguments.value(2).isEmpty() ? 3 : arguments.value(2).toInt());
    QString why;
    if (!TestServers::available(&why))
        qFatal("%s", qPrintable(why));
    // Debug output of the default category is switched off for the whole run, timed parts
    // included.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    TemporarySettings settings;
    const TestServer server = TestServers::mariadb();
    // The same server settings useBenchServer writes, without its database list, destination and
    // prefix.
    AppSettings::setVendor(0);
    AppSettings::setServer(server.host);
    AppSettings::setPort(server.port);
    AppSettings::setPassword(server.password);

    std::printf("Generating about %d MB of base data and exporting them ...\n", megabytes);
    std::fflush(stdout);
    fillSource(megabytes);
    QTemporaryDir folder;
    const QString patch = exportAll(folder.path());
    const QString plain = folder.filePath(QStringLiteral("plain.sql"));
    // Decrypted once: fileMiB, the plain SQL size, is the base of every throughput and memory
    // ratio.
    decryptFile(patch, plain, CRYPTO_PASSPHRASE);
    const double fileMiB = QFileInfo(plain).size() / 1048576.0;
    QStringList tables;
    for (const BaseDataGroup& group : BASE_DATA_GROUPS)
        tables << group.tables;
    {
        const QString script = readScript(plain);
        // Statements are counted as occurrences of a semicolon followed by a newline.
        std::printf("export: %.1f MiB of SQL, %lld statements, patch file %.1f MiB\n", fileMiB,
                    static_cast<long long>(script.count(QStringLiteral(";\n"))),
                    QFileInfo(patch).size() / 1048576.0);
    }

    // The filter alone, every table selected (its largest output), on the script as the dialog reads it.
    QList<qint64> filterTimes;
    qint64 filterPeakKiB = 0;
    qint64 readAndFilterPeakKiB = 0;
    // At least three filter runs, even when fewer runs were asked.
    for (int run = 0; run < std::max(runs, 3); ++run) {
        resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        const QString script = readScript(plain);
        // The high-water mark while reading, taken before the second reset wipes it.
        const qint64 readPeak = statusKiB("VmHWM:");
        resetPeak();
        const qint64 withScript = statusKiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const QString filtered = filterInsertStatements(script, tables);
        filterTimes << timer.elapsed();
        const qint64 peak = statusKiB("VmHWM:");
        // The filter's own peak is its high-water mark minus the resident size with the script
        // already loaded; the combined peak is the higher of both marks minus the size before
        // reading.
        filterPeakKiB = std::max(filterPeakKiB, peak - withScript);
        readAndFilterPeakKiB = std::max(readAndFilterPeakKiB, std::max(readPeak, peak) - before);
        // With every table selected nothing should go, so a shorter output means rows were lost.
        if (filtered.size() < script.size())
            qFatal("the filter dropped statements of selected tables");
    }
    // Example: 100 MiB filtered in a median of 1000 ms gives 100 MiB/s.
    const double filterSeconds = median(filterTimes) / 1000.0;
    std::printf("filter: median %lld ms, %.0f MiB/s (target >= 50)\n",
                static_cast<long long>(median(filterTimes)), fileMiB / filterSeconds);
    std::printf(
        "filter: peak above the script in memory %.0f MiB (%.2f x the file); script read and filtered "
        "%.0f MiB (%.2f x the file; target <= 6)\n",
        filterPeakKiB / 1024.0, filterPeakKiB / 1024.0 / fileMiB, readAndFilterPeakKiB / 1024.0,
        readAndFilterPeakKiB / 1024.0 / fileMiB);
    std::fflush(stdout);

    // Alternate the two, each on a fresh empty school year, the first place changing every run.
    QList<qint64> dialogTimes;
    QList<qint64> handTimes;
    // Each run adds one time to each list, so the two last() values printed below belong to the
    // same run.
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            createEmptyYear(TARGET);
            // An even sum runs the dialog: run 0 goes dialog first, run 1 by hand first.
            if ((run + turn) % 2 == 0)
                dialogTimes << throughDialog(patch);
            else
                handTimes << byHand(patch);
        }
        std::printf("run %d: dialog %lld ms, by hand %lld ms (rows %s)\n", run + 1,
                    static_cast<long long>(dialogTimes.last()), static_cast<long long>(handTimes.last()),
                    qPrintable(targetCounts()));
        std::fflush(stdout);
    }
    // Both databases are dropped before the medians are printed.
    runSql(QStringLiteral("DROP DATABASE %1; DROP DATABASE %2;").arg(SOURCE, TARGET));
    // The ratio is dialog over by hand, so above 1 means the dialog was slower.
    std::printf("median: dialog %lld ms, by hand %lld ms, ratio %.3f (target <= 1.10)\n",
                static_cast<long long>(median(dialogTimes)), static_cast<long long>(median(handTimes)),
                double(median(dialogTimes)) / double(median(handTimes)));
    return 0;
}
