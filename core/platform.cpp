#include "platform.h"

#include "commandlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace platform {

QString executableName(const QString& program) {
#ifdef Q_OS_WIN
    return program + QStringLiteral(".exe");
#else
    return program;
#endif
}

void startCommandLine(QProcess& process, const QString& commandLine, QIODevice::OpenMode mode) {
#ifdef Q_OS_WIN
    // Only the quoted program goes through QProcess, which turns every slash of what it is given into a
    // backslash and would change a password. The options reach the system as written.
    const qsizetype programEnd =
        commandLine.startsWith(QLatin1Char('"')) ? commandLine.indexOf(QLatin1Char('"'), 1) : -1;
    if (programEnd > 0) {
        process.setProgram(commandLine.mid(1, programEnd - 1));
        process.setArguments(QStringList());
        process.setNativeArguments(commandLine.mid(programEnd + 1).trimmed());
        process.start(mode);
    } else {
        process.start(commandLine, QStringList(), mode);
    }
#else
    QStringList arguments = QProcess::splitCommand(commandLine);
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    process.start(program, arguments, mode);
#endif
}

void startCommand(QProcess& process, const CommandLine& command, QIODevice::OpenMode mode) {
    process.start(command.program(), command.arguments(), mode);
}

QString postgresClientPath(const QString& program) {
    const QString bundled = QDir::currentPath() + QStringLiteral("/postgresql/") + executableName(program);
#ifdef Q_OS_WIN
    return bundled;
#else
    return QFileInfo::exists(bundled) ? bundled : program;
#endif
}

QString defaultProgramFilesPath() {
#ifdef Q_OS_WIN
    return QString();
#else
    return QStringLiteral("/opt");
#endif
}

QString clientConfigPath() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Windows\\System32\\config_veldin.ini");
#else
    return QStringLiteral("/etc/config_veldin.ini");
#endif
}

QString installBackupFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\VELDIN\\BACKUP");
#else
    return QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/VELDIN/BACKUP"));
#endif
}

NativePath nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return path.toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

} // namespace platform
