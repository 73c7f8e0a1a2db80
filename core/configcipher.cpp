#include "configcipher.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

#include <QByteArray>

#include <cstring>

namespace {

QByteArray utf16LittleEndian(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar unit : text) {
        bytes.append(char(unit.unicode() & 0xFF));
        bytes.append(char(unit.unicode() >> 8));
    }
    return bytes;
}

enum class Direction { Encrypt, Decrypt };

// CFB-8: each byte is XORed with the first byte of the encrypted register, and the cipher byte
// (written or read) is shifted into the register.
QByteArray cfb8(const QByteArray& input, const QString& password, Direction direction) {
    unsigned char key[CONFIG_KEY_SIZE];
    unsigned char reg[CONFIG_IV_SIZE];
    deriveAesKeyIv(password, key, reg);
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption aes(key, sizeof key);

    QByteArray output(input.size(), Qt::Uninitialized);
    unsigned char block[CONFIG_IV_SIZE];
    for (qsizetype i = 0; i < input.size(); ++i) {
        aes.ProcessData(block, reg, sizeof block);
        const unsigned char in = static_cast<unsigned char>(input.at(i));
        const unsigned char out = in ^ block[0];
        output[i] = char(out);
        std::memmove(reg, reg + 1, sizeof reg - 1);
        reg[sizeof reg - 1] = direction == Direction::Encrypt ? out : in;
    }
    return output;
}

} // namespace

void deriveAesKeyIv(const QString& password, unsigned char (&key)[CONFIG_KEY_SIZE],
                    unsigned char (&iv)[CONFIG_IV_SIZE]) {
    const QByteArray bytes = utf16LittleEndian(password);
    std::memset(key, 0, sizeof key);
    CryptoPP::SHA1().CalculateDigest(key, reinterpret_cast<const CryptoPP::byte*>(bytes.constData()),
                                     size_t(bytes.size()));
    const unsigned char zeros[CONFIG_IV_SIZE] = {};
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption aes(key, sizeof key);
    aes.ProcessData(iv, zeros, sizeof zeros);
}

QString aesEncryptString(const QString& plain, const QString& password) {
    return QString::fromLatin1(cfb8(utf16LittleEndian(plain), password, Direction::Encrypt).toBase64());
}

QString aesDecryptString(const QString& encoded, const QString& password) {
    const QByteArray bytes = cfb8(QByteArray::fromBase64(encoded.toLatin1()), password, Direction::Decrypt);
    QString plain;
    plain.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        plain.append(QChar(char16_t(static_cast<unsigned char>(bytes.at(i)) |
                                    (static_cast<unsigned char>(bytes.at(i + 1)) << 8))));
    return plain;
}
