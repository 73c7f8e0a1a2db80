#pragma once

#include <QString>

// The cipher of the client machines' configuration file: the value's UTF-16LE bytes under AES-192 in
// CFB mode with 8-bit segments, key and vector derived from the password alone, Base64 text out.
// No salt and no random vector: one value and one password always give the same text.

constexpr int CONFIG_KEY_SIZE = 24;
constexpr int CONFIG_IV_SIZE = 16;

// key = SHA-1 of the password's UTF-16LE bytes, then four zero bytes; iv = a zero block encrypted
// under that key.
void deriveAesKeyIv(const QString& password, unsigned char (&key)[CONFIG_KEY_SIZE],
                    unsigned char (&iv)[CONFIG_IV_SIZE]);
QString aesEncryptString(const QString& plain, const QString& password);
// Characters outside the Base64 alphabet are skipped; an odd last byte is dropped.
QString aesDecryptString(const QString& encoded, const QString& password);
