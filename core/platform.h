#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <filesystem>

class CommandLine;
class QProcess;

// What differs between Windows, where the suite runs, and the other systems we build on.
namespace platform {

// "mysqldump" -> "mysqldump.exe" on Windows, unchanged elsewhere.
QString executableName(const QString& program);

// Starts a command line's program with its arguments as a list: no shell and no splitting, so each value
// arrives as one argument whatever it holds.
void startCommand(QProcess& process, const CommandLine& command,
                  QIODevice::OpenMode mode = QIODevice::ReadWrite);

// What a client wrote on its standard output or error, as text. Console programs on Windows write in
// the OEM code page of the console, not in the ANSI one that fromLocal8Bit reads.
QString decodeClientOutput(const QByteArray& bytes);

// The PostgreSQL client programs ship under "postgresql" in the working folder; elsewhere the
// system's own copy is used when that folder has none.
QString postgresClientPath(const QString& program);

// The program-files folder to use when the environment names none: nothing on Windows, where
// the variable is always set, and "/opt" elsewhere.
QString defaultProgramFilesPath();

// Where the client machines of the suite read their configuration.
QString clientConfigPath();

// The backup folder the server installation sets: C:\VELDIN\BACKUP on Windows, VELDIN/BACKUP in the
// home folder elsewhere.
QString installBackupFolder();

// A file name as the standard streams open it. Narrow names are in the ANSI code page on Windows,
// which cannot spell every folder a user may have, so there the path is built from the wide form.
std::filesystem::path filesystemPath(const QString& path);

// Why a file could not be read or written, in French, from the system's error number (errno): the
// system's own words for a number without a French text of ours, and a general text for 0.
QString fileErrorText(int error);

} // namespace platform
