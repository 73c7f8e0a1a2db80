#include "servicecontrol.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <unistd.h>

// The per-user service registry that stands in for the service control manager. Other programs
// register services in it, so its layout is fixed: in $XDG_DATA_HOME/xelo-services (~/.local/share
// when unset), NAME.cmd registers the service NAME, its first line the command line that runs it in
// the foreground; NAME.pid holds the process id while it runs.

namespace {

// The Windows codes these functions report; a service already running (1056) or not running (1062)
// counts as success, so those codes are never logged.
constexpr unsigned ERROR_FILE_NOT_FOUND = 2;
constexpr unsigned ERROR_ACCESS_DENIED = 5;
constexpr unsigned ERROR_INVALID_NAME = 123;
constexpr unsigned ERROR_SERVICE_DOES_NOT_EXIST = 1060;

QString registryFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/xelo-services");
}

QString registryFile(const QString& serviceName, const char* suffix) {
    return registryFolder() + QLatin1Char('/') + serviceName + QLatin1String(suffix);
}

// 0 when the service can be opened, else the code Windows gives: a name that would leave the registry
// folder is no service name.
unsigned openService(const QString& serviceName) {
    if (serviceName.isEmpty() || serviceName.contains(QLatin1Char('/')) || serviceName.contains(QChar(0)) ||
        serviceName == QLatin1String(".") || serviceName == QLatin1String(".."))
        return ERROR_INVALID_NAME;
    return QFileInfo(registryFile(serviceName, ".cmd")).isFile() ? 0 : ERROR_SERVICE_DOES_NOT_EXIST;
}

bool processAlive(qint64 pid) {
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
#ifdef Q_OS_LINUX
    // An ended process that nobody has reaped yet still answers kill().
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(") ");
        if (end >= 0 && end + 2 < line.size() && (line.at(end + 2) == 'Z' || line.at(end + 2) == 'X'))
            return false;
    }
#endif
    return true;
}

// The process id of the running service, 0 when it does not run.
qint64 runningPid(const QString& serviceName) {
    QFile file(registryFile(serviceName, ".pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = file.readLine().trimmed().toLongLong();
    return processAlive(pid) ? pid : 0;
}

QStringList registeredCommand(const QString& serviceName) {
    QFile file(registryFile(serviceName, ".cmd"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QProcess::splitCommand(QString::fromUtf8(file.readLine()).trimmed());
}

// Starts the service's command detached, in a session of its own as a service would be; 0 or the
// Windows code of the failure.
unsigned launch(const QString& serviceName) {
    QStringList command = registeredCommand(serviceName);
    if (command.isEmpty())
        return ERROR_FILE_NOT_FOUND;
    QProcess process;
    process.setProgram(command.takeFirst());
    process.setArguments(command);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setsid(); });
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return ERROR_FILE_NOT_FOUND;

    QSaveFile pidFile(registryFile(serviceName, ".pid"));
    if (pidFile.open(QIODevice::WriteOnly) && pidFile.write(QByteArray::number(pid) + '\n') > 0 &&
        pidFile.commit())
        return 0;
    // Without its process id the service could never be stopped.
    ::kill(pid_t(pid), SIGTERM);
    return ERROR_ACCESS_DENIED;
}

} // namespace

bool startService(const QString& serviceName) {
    if (const unsigned error = openService(serviceName)) {
        qDebug() << "startService: Impossible d'ouvrir le service " << serviceName << ". Erreur: " << error;
        return false;
    }
    if (runningPid(serviceName)) {
        qDebug() << "startService: Le service " << serviceName << " est déjà en cours d'exécution.";
        return true;
    }
    if (const unsigned error = launch(serviceName)) {
        qDebug() << "startService: Impossible de démarrer le service " << serviceName
                 << ". Erreur: " << error;
        return false;
    }
    qDebug() << "startService: Service " << serviceName << " démarré avec succès.";
    return true;
}

bool stopService(const QString& serviceName) {
    if (const unsigned error = openService(serviceName)) {
        qDebug() << "stopService: Impossible d'ouvrir le service " << serviceName << ". Erreur: " << error;
        return false;
    }
    const qint64 pid = runningPid(serviceName);
    if (!pid) {
        QFile::remove(registryFile(serviceName, ".pid"));
        qDebug() << "stopService: Le service " << serviceName << " est déjà arrêté.";
        return true;
    }
    if (::kill(pid_t(pid), SIGTERM) != 0) {
        qDebug() << "stopService: Impossible d'arrêter le service " << serviceName
                 << ". Erreur: " << ERROR_ACCESS_DENIED;
        return false;
    }
    QFile::remove(registryFile(serviceName, ".pid"));
    qDebug() << "stopService: Service " << serviceName << " arrêté avec succès.";
    return true;
}

bool isServiceRunning(const QString& serviceName) {
    return openService(serviceName) == 0 && runningPid(serviceName) != 0;
}

bool removeService(const QString& serviceName) {
    if (const unsigned error = openService(serviceName)) {
        qDebug() << "removeService: Impossible d'ouvrir le service " << serviceName << ". Erreur: " << error;
        return false;
    }
    if (!QFile::remove(registryFile(serviceName, ".cmd"))) {
        qDebug() << "removeService: Impossible de supprimer le service " << serviceName
                 << ". Erreur: " << ERROR_ACCESS_DENIED;
        return false;
    }
    qDebug() << "removeService: Service " << serviceName << " supprimé avec succès.";
    return true;
}
