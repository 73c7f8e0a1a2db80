#include "settingsfilewrite.h"

#include "filewrite.h"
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
#include <optional>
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

// Why a file that exists may not be saved over: a folder, a file its owner made read-only (root, who may
// write it, included), or one the system will not open for reading and writing; empty when it may.
QString refusal(const QString& path) {
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(platform::filesystemPath(path), error);
    if (std::filesystem::is_directory(status))
        return platform::fileErrorText(EISDIR);
    if ((status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        return platform::fileErrorText(EACCES);
    errno = 0;
    const std::fstream file(platform::filesystemPath(path), std::ios::in | std::ios::out | std::ios::binary);
    const int openError = errno;
    return file.is_open() ? QString() : platform::fileErrorText(openError);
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

// What a change does to the values of a file: the keys it sets to something new and the keys it removes.
struct Change {
    QVariantHash values;
    QStringList removed;
};

// Qt's own write of the values with the changes into the scratch file, new and empty, so that its
// status() speaks of this write alone. The change made, when all of it reached the disk, judged by what
// is there; else nothing. The changes are made once: an encrypted value differs at each encryption.
std::optional<Change> writeTrial(const QString& scratch, const QVariantHash& values,
                                 const std::function<void(QSettings&)>& changes) {
    QSettings trial(scratch, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        trial.setValue(it.key(), it.value());
    // Compared as the trial holds them: Qt reads some keys written by hand in its own way.
    const QVariantHash before = ownValues(trial);
    changes(trial);
    const QVariantHash after = ownValues(trial);
    trial.sync();
    if (trial.status() != QSettings::NoError || !iniFileComplete(scratch, trial.allKeys().size()))
        return std::nullopt;
    Change change;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            change.values.insert(it.key(), it.value());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            change.removed << it.key();
    }
    return change;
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
                          NewFileMode newFileMode) {
    // A link stays a link: the file it points at is the one saved, as Qt's own save does.
    const QString path = linkTarget(settings.fileName());
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return tr("le dossier %1 ne peut pas être créé").arg(QDir::toNativeSeparators(folder));
    const bool exists = QFileInfo::exists(path);
    QString reason = exists ? refusal(path) : QString();
    if (!reason.isEmpty())
        return reason;
    const QString scratch = reserveScratchFile(path, &reason);
    if (scratch.isEmpty())
        return reason;

    const QVariantHash before = ownValues(settings);
    const std::optional<Change> change = writeTrial(scratch, before, changes);
    if (!change) {
        reason = writeRefusal(scratch);
        QFile::remove(scratch);
        return reason.isEmpty() ? tr("le fichier n'a pas pu être écrit en entier") : reason;
    }
    const QByteArray intended = contents(scratch);
    QList<IniLine> changedLines;
    for (auto it = change->values.cbegin(); it != change->values.cend(); ++it)
        changedLines << iniLine(intended, it.key());
    // The copy carries the file's mode and owner, for the file whichever write stands.
    if (exists)
        platform::copyModeAndOwner(path, scratch);
    else if (newFileMode == NewFileMode::OwnerOnly)
        QFile::setPermissions(scratch, QFile::ReadOwner | QFile::WriteOwner);

    for (auto it = change->values.cbegin(); it != change->values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    for (const QString& key : change->removed)
        settings.remove(key);
    settings.sync();
    // Qt's write also holds what another program saved meanwhile: it stands when it is whole and holds
    // the change. Else it was refused or cut short, and the copy takes its place.
    const QByteArray written = contents(path);
    if (written == intended ||
        (iniFileComplete(path, ownValues(settings).size()) && iniHoldsLines(written, changedLines))) {
        platform::copyModeAndOwner(scratch, path);
    } else {
        reason = QFileInfo::exists(path) ? refusal(path) : QString();
        if (reason.isEmpty())
            reason = replaceWith(scratch, path);
    }
    QFile::remove(scratch);
    if (!reason.isEmpty())
        takeBack(settings, before);
    return reason;
}
