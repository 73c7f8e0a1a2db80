#include "installpaths.h"

#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString child(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}

} // namespace

QString programFilesPath() {
    // A 64-bit system keeps its 32-bit programs under PROGRAMFILES(X86).
    const char* variable = qgetenv("PROCESSOR_ARCHITECTURE") == "x86" ? "PROGRAMFILES" : "PROGRAMFILES(X86)";
    const QString path = QString::fromUtf8(qgetenv(variable));
    return path.isEmpty() ? platform::defaultProgramFilesPath() : path;
}

QString makerFolderPath() {
    return child(programFilesPath(), QStringLiteral("TORQUEL Technologies"));
}

QString productFolderPath() {
    return child(makerFolderPath(), QStringLiteral("VELDIN Xelo"));
}

QString mysqlServerPath() {
    return child(makerFolderPath(), QStringLiteral("MySQL Server 5.1"));
}

QString mysqlDataPath() {
    return child(mysqlServerPath(), QStringLiteral("data"));
}

QString sevenZipExecutablePath() {
    const QString name = platform::executableName(QStringLiteral("7za"));
    const QString beside = child(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()), name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString found = QStandardPaths::findExecutable(name);
    // When there is none anywhere, the path beside the application is the one the failure names.
    return found.isEmpty() ? beside : QDir::toNativeSeparators(found);
}
