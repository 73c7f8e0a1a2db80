#pragma once

#include <QString>

#include <cstddef>
#include <functional>

// Password-based authenticated encryption shared by the settings values, backups and patch files.
// Failures throw CryptoPP::Exception: FileAccessError (fileaccesserror.h) for a file that cannot be read
// or written, the decryptor's own errors for a wrong passphrase or damaged data.
// A file that fails part way is removed; an input that cannot be opened leaves the output untouched.

QString encryptString(const QString& plain, const QString& passphrase);
QString decryptString(const QString& encrypted, const QString& passphrase);
void encryptFile(const QString& in, const QString& out, const QString& passphrase);
// Where enciphered bytes go: a writer that takes them all and gives 0, or the system's error number (errno).
using ByteWriter = std::function<int(const char* data, std::size_t size)>;
// Enciphers the file in into out; outName names it in errors. The writer keeps what it got on failure.
void encryptFile(const QString& in, const ByteWriter& out, const QString& outName, const QString& passphrase);
void decryptFile(const QString& in, const QString& out, const QString& passphrase);
