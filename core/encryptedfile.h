#pragma once

#include <QString>

// Enciphers source (encryptFile, CRYPTO_PASSPHRASE) into target in one step: streamed into a scratch
// file beside the target, then put in its place. A failure leaves no partial file and the file it would
// have replaced untouched. Empty on success, else why it failed.
QString writeEncryptedFile(const QString& source, const QString& target);
