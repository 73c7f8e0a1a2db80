#include "settingsfilewrite.h"

#include "filewrite.h"
#include "inifile.h"
#include "platform.h"
#include "savesteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <optional>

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

// Whether a value read back from the file is the one set: Qt writes a number as text and reads it back so.
bool sameValue(const QVariant& read, const QVariant& set) {
    return read == set || (read.typeId() == QMetaType::QString && set.canConvert<QString>() &&
                           read.toString() == set.toString());
}

// Whether text, read as Qt reads a file it did not write before, is whole and holds what the change
// made of the values: each key it set, with its value, and none of those it removed.
bool holdsChange(const QTemporaryDir& folder, const QByteArray& text, const QVariantHash& before,
                 const QVariantHash& after) {
    // A name of its own: Qt's memory of the copy would answer for a file read under the copy's name.
    const QString readBack = folder.filePath(QStringLiteral("relue.ini"));
    if (!writeWholeFile(readBack, text).isEmpty() || !iniFileComplete(readBack, after.size()))
        return false;
    const QSettings read(readBack, QSettings::IniFormat);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const bool changed = !before.contains(it.key()) || before.value(it.key()) != it.value();
        if (changed && (!read.contains(it.key()) || !sameValue(read.value(it.key()), it.value())))
            return false;
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()) && read.contains(it.key()))
            return false;
    }
    return true;
}

// The file's bytes with the changes, as Qt's own save of them gives, made and judged in the private
// folder: nothing when they could not be, and reason says why. The changes are made once: an encrypted
// value differs at each encryption.
std::optional<QByteArray> changedBytes(const QTemporaryDir& folder, const QByteArray& original,
                                       const std::function<void(QSettings&)>& changes, QString* reason) {
    const QString copy = folder.filePath(QStringLiteral("copie.ini"));
    *reason = writeWholeFile(copy, original);
    if (!reason->isEmpty())
        return std::nullopt;
    QVariantHash before;
    QVariantHash after;
    {
        QSettings trial(copy, QSettings::IniFormat);
        // Compared as Qt reads them: it reads some keys written by hand in its own way.
        before = ownValues(trial);
        changes(trial);
        after = ownValues(trial);
    }
    reachSaveStep(SaveStep::CopyChanged, copy);
    const QByteArray changed = contents(copy);
    if (holdsChange(folder, changed, before, after))
        return changed;
    // Qt says only that its write failed: a probe of the same room in this folder of our own says why.
    *reason =
        writeWholeFile(folder.filePath(QStringLiteral("sonde")), QByteArray(original.size() + 65536, '\n'));
    if (reason->isEmpty())
        *reason = tr("la copie de travail n'a pas pu être écrite en entier dans le dossier temporaire %1")
                      .arg(QDir::toNativeSeparators(folder.path()));
    return std::nullopt;
}

} // namespace

QString writeSettingsFile(QSettings& settings, const std::function<void(QSettings&)>& changes,
                          NewFileMode newFileMode) {
    // A link stays a link: the file it points at is the one saved, as Qt's own save does.
    const QString path = linkTarget(settings.fileName());
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return tr("le dossier %1 ne peut pas être créé").arg(QDir::toNativeSeparators(folder));
    ScratchFile scratch(path, newFileMode);
    QString reason = scratch.inspect(ScratchFile::Target::Writable);
    if (!reason.isEmpty())
        return reason;
    // Closed to others: the copy holds the values.
    const QTemporaryDir privateFolder;
    if (!privateFolder.isValid())
        return tr("le dossier temporaire ne peut pas être créé (%1)").arg(privateFolder.errorString());
    const std::optional<QByteArray> changed =
        changedBytes(privateFolder, scratch.targetBytes(), changes, &reason);
    if (!changed)
        return reason;
    reason = scratch.create();
    if (reason.isEmpty()) {
        const int error = scratch.write(changed->constData(), changed->size());
        reason = error != 0 ? platform::fileErrorText(error) : scratch.replace();
    }
    if (!reason.isEmpty())
        return reason;
    // Nothing pending in the object: this reads the file as saved.
    settings.sync();
    return QString();
}
