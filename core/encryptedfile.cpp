#include "encryptedfile.h"

#include "constants.h"
#include "passphrasecipher.h"
#include "platform.h"

#include <QTemporaryFile>

#include <exception>
#include <filesystem>
#include <system_error>

QString writeEncryptedFile(const QString& source, const QString& target) {
    QTemporaryFile partial(target + QStringLiteral(".XXXXXX"));
    if (!partial.open())
        return partial.errorString();
    partial.close();
    try {
        encryptFile(source, partial.fileName(), CRYPTO_PASSPHRASE);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // Replaces an existing target in one step, on Windows too (MoveFileEx with REPLACE_EXISTING).
    std::error_code error;
    std::filesystem::rename(platform::filesystemPath(partial.fileName()), platform::filesystemPath(target),
                            error);
    if (error)
        return QString::fromStdString(error.message());
    partial.setAutoRemove(false);
    return QString();
}
