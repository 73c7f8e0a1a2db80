#include "platform.h"

#include "commandlines.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

QString executableName(const QString& program) {
#ifdef Q_OS_WIN
    return program + QStringLiteral(".exe");
#else
    return program;
#endif
}

void startCommand(QProcess& process, const CommandLine& command, QIODevice::OpenMode mode) {
    process.start(command.program(), command.arguments(), mode);
}

QString decodeClientOutput(const QByteArray& bytes) {
#ifdef Q_OS_WIN
    if (bytes.isEmpty())
        return QString();
    const int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, bytes.constData(), int(bytes.size()), wide.data(), length);
    return QString::fromStdWString(wide);
#else
    return QString::fromLocal8Bit(bytes);
#endif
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

std::filesystem::path filesystemPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString fileErrorText(int error) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("platform", text); };
    switch (error) {
    case 0:
        return tr("le système n'en a pas donné la raison");
    case ENOSPC:
        return tr("le disque est plein");
#ifdef EDQUOT
    case EDQUOT:
        return tr("le quota d'espace disque est atteint");
#endif
    case EROFS:
        return tr("le dossier est en lecture seule");
    case EACCES:
    case EPERM:
        return tr("accès refusé");
    case EFBIG:
        return tr("le fichier dépasse la taille permise");
    case ENOENT:
        return tr("le fichier ou le dossier est introuvable");
    case EISDIR:
        return tr("c'est un dossier et non un fichier");
    case EBUSY:
        return tr("le fichier est occupé par le système");
#ifdef ELOOP
    case ELOOP:
        return tr("le chemin passe par une boucle de liens symboliques");
#endif
    case EIO:
        return tr("erreur de lecture ou d'écriture sur le disque");
    default:
        return QString::fromLocal8Bit(std::generic_category().message(error).c_str());
    }
}

} // namespace platform
