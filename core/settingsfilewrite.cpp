#include "settingsfilewrite.h"

#include "inifile.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("SettingsFileWrite", text);
}

// The values of the file itself, without those of the fallback files behind it.
QVariantHash ownValues(QSettings& settings) {
    const bool fallbacks = settings.fallbacksEnabled();
    settings.setFallbacksEnabled(false);
    QVariantHash values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    settings.setFallbacksEnabled(fallbacks);
    return values;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Why the file cannot take more bytes now, from the system's error number; empty when it can. Qt's
// settings only say that a write failed. Used on the scratch copy alone, never on a file of the user.
QString writeRefusal(const QString& path) {
    errno = 0;
    std::ofstream probe(platform::filesystemPath(path), std::ios::out | std::ios::binary | std::ios::app);
    const int openError = errno;
    if (!probe.is_open())
        return platform::fileErrorText(openError);
    const std::string block(64 * 1024, '\n');
    errno = 0;
    probe.write(block.data(), std::streamsize(block.size()));
    probe.flush();
    const int writeError = errno;
    if (probe.fail())
        return platform::fileErrorText(writeError);
    return QString();
}

// A name beside the file that no file has, taken at once; empty when none can be, and reason says why.
QString reserveScratchFile(const QString& path, QString* reason) {
    for (;;) {
        const QString name =
            path + QStringLiteral(".trial-") + QString::number(QRandomGenerator::global()->generate64(), 36);
        QFile scratch(name);
        if (scratch.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (!scratch.exists()) {
            *reason = writeRefusal(name);
            QFile::remove(name);
            if (reason->isEmpty())
                *reason = scratch.errorString();
            return QString();
        }
    }
}

// Qt's own write of the values with the changes, into the scratch file; whether all of it reached the
// disk, judged by what is there.
bool writeTrial(const QString& scratch, const QVariantHash& values,
                const std::function<void(QSettings&)>& changes) {
    QSettings trial(scratch, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        trial.setValue(it.key(), it.value());
    changes(trial);
    trial.sync();
    // A fresh object on a new file: its status is about this write alone.
    return trial.status() == QSettings::NoError && iniFileComplete(scratch, trial.allKeys().size());
}

// A file that exists but may not be written (read-only, a folder): its owner's choice stands.
bool mayReplace(const QString& path) {
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadWrite);
}

// Puts the scratch file in the file's place in one step (on Windows too: MoveFileEx with
// REPLACE_EXISTING); empty when done, else why not.
QString replaceWith(const QString& scratch, const QString& path) {
    std::error_code error;
    std::filesystem::rename(platform::filesystemPath(scratch), platform::filesystemPath(path), error);
    if (!error)
        return QString();
    const std::error_condition condition = error.default_error_condition();
    return condition.category() == std::generic_category() ? platform::fileErrorText(condition.value())
                                                           : QString::fromStdString(error.message());
}

// Qt keeps values it could not write in memory, shared by every settings object on the file, and writes
// them with the next write of the file, whoever makes it: the refused ones are taken back.
void takeBack(QSettings& settings, const QVariantHash& before) {
    const QStringList refused = ownValues(settings).keys();
    for (const QString& key : refused) {
        if (!before.contains(key))
            settings.remove(key);
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

} // namespace

QString writeSettingsFile(QSettings& settings, const std::function<void(QSettings&)>& changes,
                          const std::function<void(const QString&)>& prepare) {
    const QString path = settings.fileName();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return tr("le dossier %1 ne peut pas être créé").arg(QDir::toNativeSeparators(folder));
    QString reason;
    const QString scratch = reserveScratchFile(path, &reason);
    if (scratch.isEmpty())
        return reason;
    if (prepare)
        prepare(scratch);

    const QVariantHash before = ownValues(settings);
    if (!writeTrial(scratch, before, changes)) {
        reason = writeRefusal(scratch);
        QFile::remove(scratch);
        return reason.isEmpty() ? tr("le fichier n'a pas pu être écrit en entier") : reason;
    }
    const QByteArray intended = contents(scratch);

    changes(settings);
    settings.sync();
    if (contents(path) != intended) {
        // Qt's write was refused or cut short: the copy, known whole, takes the file's place.
        if (!mayReplace(path))
            reason = platform::fileErrorText(QFileInfo(path).isDir() ? EISDIR : EACCES);
        else
            reason = replaceWith(scratch, path);
        if (reason.isEmpty() && contents(path) != intended)
            reason = tr("le fichier n'a pas pu être écrit en entier");
    }
    QFile::remove(scratch);
    if (!reason.isEmpty())
        takeBack(settings, before);
    return reason;
}
