// Members the window must have that no action, step or other code reaches.
#include "mainwindow.h"

#include "constants.h"
#include "logger.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

void MainWindow::performDatabaseDump() {
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                            platform::executableName(QStringLiteral("mysqldump"));
    if (!QFileInfo::exists(program)) {
        debugLine(platform::executableName(QStringLiteral("mysqldump")) + QStringLiteral(" NOT FOUND!"));
        return;
    }
    const QStringList arguments = {QStringLiteral("-u"),
                                   QStringLiteral("root"),
                                   QStringLiteral("-p") + DB_ROOT_PASSWORD,
                                   QStringLiteral("-h"),
                                   QStringLiteral("127.0.0.1"),
                                   QStringLiteral("-P"),
                                   QStringLiteral("3316"),
                                   QStringLiteral("--ssl=0"),
                                   QStringLiteral("--databases"),
                                   QStringLiteral("bd_2024_2025"),
                                   QStringLiteral("veldin"),
                                   QStringLiteral("bd_2025_2026"),
                                   QStringLiteral("--triggers"),
                                   QStringLiteral("--routines"),
                                   QStringLiteral("--add-drop-database"),
                                   QStringLiteral("--add-drop-table"),
                                   QStringLiteral("--ignore-table=bd_2024_2025.photos"),
                                   QStringLiteral("--ignore-table=bd_2025_2026.photos")};
    debugLine(QStringLiteral("Running: ") + program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));

    QProcess process;
    process.setWorkingDirectory(QCoreApplication::applicationDirPath());
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(5000)) {
        debugLine(QStringLiteral("Failed to start: ") + process.errorString());
        return;
    }
    process.waitForFinished(60000);
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty())
        debugLine(QStringLiteral("Error output: ") + QString::fromUtf8(errors));
    const QByteArray output = process.readAllStandardOutput();
    if (!output.isEmpty())
        debugLine(QStringLiteral("Success output (first 500 chars): ") + QString::fromUtf8(output.left(500)));

    debugLine(QStringLiteral("Exit code: %1").arg(process.exitCode()));
    if (process.exitCode() == 0) {
        debugLine(QStringLiteral("Dump successful!"));
        QFile file(QStringLiteral("backup.sql"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(output);
            file.close();
            debugLine(QStringLiteral("Backup saved to backup.sql"));
        }
    } else {
        debugLine(QStringLiteral("Dump failed with code: %1").arg(process.exitCode()));
    }
}

void MainWindow::encryptProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    qDebug() << "Exit code : " << exitCode << " Exit status " << exitStatus;
}

void MainWindow::encryptProcessError(QProcess::ProcessError error) {
    qDebug() << "Error " << error;
}

void MainWindow::encryptProcessStarted() {}

void MainWindow::decryptProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    qDebug() << "Decrypt process finished. Exit code : " << exitCode << " Exit status : " << exitStatus;
}

void MainWindow::decryptProcessError(QProcess::ProcessError error) {
    qDebug() << "Decrypt process error : " << error;
}

void MainWindow::decryptProcessStarted() {
    qDebug() << "Decrypt process started";
}

void MainWindow::deleteProcess() {
    delete m_process;
    m_process = nullptr;
}

QByteArray randomString(int n) {
    static const char alphabet[] = "!@#$%&*?+=;()[]{}"
                                   "0123456789"
                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "abcdefghijklmnopqrstuvwxyz";
    static_assert(sizeof(alphabet) - 1 == 79, "79 characters");
    QByteArray result;
    for (int i = 0; i < n; ++i)
        result.append(alphabet[std::rand() % 79]);
    return result;
}
