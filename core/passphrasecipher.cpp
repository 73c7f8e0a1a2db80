#include "passphrasecipher.h"

#include "platform.h"

#include <cryptopp/default.h>
#include <cryptopp/des.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include <QFile>

#include <cstring>
#include <fstream>
#include <string>

namespace {

using Parameters = CryptoPP::DataParametersInfo<8, 16, 20, 8, 200>;
using Encryptor = CryptoPP::DataEncryptorWithMAC<CryptoPP::DES_EDE2, CryptoPP::SHA1,
                                                 CryptoPP::HMAC<CryptoPP::SHA1>, Parameters>;
using Decryptor = CryptoPP::DataDecryptorWithMAC<CryptoPP::DES_EDE2, CryptoPP::SHA1,
                                                 CryptoPP::HMAC<CryptoPP::SHA1>, Parameters>;

// The bytes up to the first zero byte, as the library's C-string interfaces see them.
std::string cString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), std::strlen(utf8.constData()));
}

template <typename Cipher>
void transformFile(const QString& in, const QString& out, const QString& passphrase) {
    if (in.isEmpty())
        return;
    const std::string key = cString(passphrase);
    // The input is opened first: a missing input must not empty an existing output.
    // Streams opened on filesystem paths take any Unicode name on Windows, with MSVC and MinGW alike.
    std::ifstream input(platform::filesystemPath(in), std::ios::in | std::ios::binary);
    if (!input.is_open())
        throw CryptoPP::FileStore::OpenErr(in.toStdString());
    std::ofstream output(platform::filesystemPath(out), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!output.is_open())
        throw CryptoPP::FileSink::OpenErr(out.toStdString());
    try {
        CryptoPP::FileSource source(input, true, new Cipher(key.c_str(), new CryptoPP::FileSink(output)));
        output.close();
        if (output.fail())
            throw CryptoPP::FileSink::WriteErr();
    } catch (...) {
        // A part-written file would pass for a good backup or script, and a part-decrypted one is
        // unauthenticated; close it and remove it.
        output.close();
        QFile::remove(out);
        throw;
    }
}

} // namespace

QString encryptString(const QString& plain, const QString& passphrase) {
    if (plain.isEmpty())
        return QString();
    const std::string key = cString(passphrase);
    const std::string data = cString(plain);
    std::string out;
    CryptoPP::StringSource(
        data, true, new Encryptor(key.c_str(), new CryptoPP::HexEncoder(new CryptoPP::StringSink(out))));
    return QString::fromStdString(out);
}

QString decryptString(const QString& encrypted, const QString& passphrase) {
    if (encrypted.isEmpty())
        return QString();
    const std::string key = cString(passphrase);
    const std::string data = cString(encrypted);
    std::string out;
    CryptoPP::StringSource(
        data, true, new CryptoPP::HexDecoder(new Decryptor(key.c_str(), new CryptoPP::StringSink(out))));
    return QString::fromStdString(out);
}

void encryptFile(const QString& in, const QString& out, const QString& passphrase) {
    transformFile<Encryptor>(in, out, passphrase);
}

void decryptFile(const QString& in, const QString& out, const QString& passphrase) {
    transformFile<Decryptor>(in, out, passphrase);
}
