#pragma once

#include <QString>

// Enciphers source (encryptFile, CRYPTO_PASSPHRASE) into target in one step: streamed into a scratch file
// beside the target (ScratchFile), then put in its place. A failure leaves no partial file and the file it
// would have replaced untouched; a new file gets the mode any new file gets, a replaced one keeps its mode
// and owner. Empty on success, else why it failed, in French (a folder that cannot be written names the
// folder).
QString writeEncryptedFile(const QString& source, const QString& target);
