#include "encryptedfile.h"

#include "constants.h"
#include "fileaccesserror.h"
#include "filewrite.h"
#include "passphrasecipher.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("EncryptedFile", text);
}

QString unwritableFolderText(const QString& target, int error) {
    return tr("le dossier %1 ne peut pas recevoir le fichier (%2)")
        .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()), platform::fileErrorText(error));
}

// A name beside the target that no file has, taken at once. Not QTemporaryFile: its files are private
// (0600), and a backup or a patch is made with the mode any new file gets.
QString reserveScratchFile(const QString& target) {
    for (;;) {
        const QString name =
            target + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate64(), 36);
        QFile scratch(name);
        if (scratch.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !scratch.exists())
            return name;
    }
}

// The reason of a failed rename, as errno would give it where the system maps it.
int renameError(const std::error_code& error) {
    const std::error_condition condition = error.default_error_condition();
    return condition.category() == std::generic_category() ? condition.value() : -1;
}

} // namespace

QString writeEncryptedFile(const QString& source, const QString& chosen) {
    // A link stays a link: the file it points at is the one replaced, beside which the scratch file lives.
    const QString target = linkTarget(chosen);
    if (source.isEmpty())
        return tr("aucun fichier à chiffrer n'a été indiqué");
    // When the name could not be taken, the cipher's own attempt at it says why.
    const QString scratch = reserveScratchFile(target);
    try {
        encryptFile(source, scratch, CRYPTO_PASSPHRASE);
    } catch (const FileAccessError& e) {
        QFile::remove(scratch);
        if (e.side() == FileAccessError::Writing)
            return unwritableFolderText(target, e.systemError());
        return tr("le fichier %1 ne peut pas être lu (%2)")
            .arg(QDir::toNativeSeparators(source), platform::fileErrorText(e.systemError()));
    } catch (const std::exception& e) {
        QFile::remove(scratch);
        return QString::fromUtf8(e.what());
    }
    // A file replaced keeps its mode, read-only included, and its owner where the process may set it.
    if (QFileInfo::exists(target))
        platform::copyModeAndOwner(target, scratch);
    // Replaces an existing target in one step, on Windows too (MoveFileEx with REPLACE_EXISTING).
    std::error_code error;
    std::filesystem::rename(platform::filesystemPath(scratch), platform::filesystemPath(target), error);
    if (!error)
        return QString();
    // Windows removes no read-only file, and the mode of a read-only target may have been copied.
    QFile::setPermissions(scratch, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(scratch);
    const int reason = renameError(error);
    return tr("le fichier %1 ne peut pas être écrit (%2)")
        .arg(QDir::toNativeSeparators(target),
             reason >= 0 ? platform::fileErrorText(reason) : QString::fromStdString(error.message()));
}
