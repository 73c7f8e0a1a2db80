#include "encryptedfile.h"

#include "constants.h"
#include "fileaccesserror.h"
#include "filewrite.h"
#include "passphrasecipher.h"
#include "platform.h"
#include "scratchfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("EncryptedFile", text);
}

QString unwritableFolderText(const QString& target, const QString& reason) {
    return tr("le dossier %1 ne peut pas recevoir le fichier (%2)")
        .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()), reason);
}

QString unwritableFileText(const QString& target, const QString& reason) {
    return tr("le fichier %1 ne peut pas être écrit (%2)").arg(QDir::toNativeSeparators(target), reason);
}

} // namespace

QString writeEncryptedFile(const QString& source, const QString& chosen) {
    if (source.isEmpty())
        return tr("aucun fichier à chiffrer n'a été indiqué");
    // A link stays a link: the file it points at is the one replaced, beside which the scratch file lives.
    const QString target = linkTarget(chosen);
    ScratchFile scratch(target, NewFileMode::Default);
    QString reason = scratch.inspect(ScratchFile::Target::Any);
    if (!reason.isEmpty())
        return unwritableFileText(target, reason);
    reason = scratch.create();
    if (!reason.isEmpty())
        return unwritableFolderText(target, reason);
    try {
        encryptFile(
            source,
            [&scratch](const char* data, std::size_t size) { return scratch.write(data, qint64(size)); },
            scratch.path(), CRYPTO_PASSPHRASE);
    } catch (const FileAccessError& e) {
        if (e.side() == FileAccessError::Writing)
            return unwritableFolderText(target, platform::fileErrorText(e.systemError()));
        return tr("le fichier %1 ne peut pas être lu (%2)")
            .arg(QDir::toNativeSeparators(source), platform::fileErrorText(e.systemError()));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    reason = scratch.replace();
    return reason.isEmpty() ? QString() : unwritableFileText(target, reason);
}
