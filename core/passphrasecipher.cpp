#include "passphrasecipher.h"

#include "fileaccesserror.h"
#include "platform.h"

#include <cryptopp/default.h>
#include <cryptopp/des.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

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

// Hands the bytes to a writer that keeps why a write failed: the library's error says only that it did,
// and building it may change errno first. Gathers them first, so that a writer without a buffer of its
// own is not called for every few bytes.
class ReasonedSink : public CryptoPP::Bufferless<CryptoPP::Sink> {
public:
    ReasonedSink(const ByteWriter& writer, const QString& path)
        : m_writer(writer)
        , m_path(path) {}

    size_t Put2(const CryptoPP::byte* data, size_t length, int messageEnd, bool) override {
        m_pending.append(reinterpret_cast<const char*>(data), length);
        if (m_pending.size() >= PENDING_BYTES || messageEnd) {
            const int error = m_writer(m_pending.data(), m_pending.size());
            m_pending.clear();
            if (error != 0)
                throw FileAccessError(FileAccessError::Writing,
                                      "FileSink: error writing file: " + m_path.toStdString(), error);
        }
        return 0;
    }

private:
    static constexpr std::size_t PENDING_BYTES = 256 * 1024;
    const ByteWriter& m_writer;
    QString m_path;
    std::string m_pending;
};

// Opens the input first: a missing input must not empty an existing output.
std::ifstream openInput(const QString& in) {
    // A folder opens for reading on some systems and only its reads fail.
    if (QFileInfo(in).isDir())
        throw FileAccessError(FileAccessError::Reading,
                              "FileStore: error opening file for reading: " + in.toStdString(), EISDIR);
    // Streams opened on filesystem paths take any Unicode name on Windows, with MSVC and MinGW alike;
    // its C runtime sets errno when they fail, as POSIX systems do.
    errno = 0;
    std::ifstream input(platform::filesystemPath(in), std::ios::in | std::ios::binary);
    if (!input.is_open()) {
        const int error = errno;
        throw FileAccessError(FileAccessError::Reading,
                              "FileStore: error opening file for reading: " + in.toStdString(), error);
    }
    // A failed read would otherwise look like the end of the file, and the file like a damaged one.
    input.exceptions(std::ios::badbit);
    return input;
}

template <typename Cipher>
void pump(std::ifstream& input, const QString& in, const ByteWriter& out, const QString& outName,
          const QString& passphrase) {
    const std::string key = cString(passphrase);
    try {
        CryptoPP::FileSource source(input, true, new Cipher(key.c_str(), new ReasonedSink(out, outName)));
    } catch (const std::ios_base::failure& e) {
        const std::error_condition reason = e.code().default_error_condition();
        throw FileAccessError(FileAccessError::Reading, e.what() + (": " + in.toStdString()),
                              reason.category() == std::generic_category() ? reason.value() : 0);
    }
}

template <typename Cipher>
void transformFile(const QString& in, const QString& out, const QString& passphrase) {
    if (in.isEmpty())
        return;
    std::ifstream input = openInput(in);
    errno = 0;
    std::ofstream output(platform::filesystemPath(out), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!output.is_open()) {
        const int error = errno;
        throw FileAccessError(FileAccessError::Writing,
                              "FileSink: error opening file for writing: " + out.toStdString(), error);
    }
    const ByteWriter write = [&output](const char* data, std::size_t size) {
        errno = 0;
        output.write(data, std::streamsize(size));
        return output.good() ? 0 : errno;
    };
    try {
        pump<Cipher>(input, in, write, out, passphrase);
        errno = 0;
        output.close();
        if (output.fail()) {
            const int error = errno;
            throw FileAccessError(FileAccessError::Writing,
                                  "FileSink: error writing file: " + out.toStdString(), error);
        }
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

void encryptFile(const QString& in, const ByteWriter& out, const QString& outName,
                 const QString& passphrase) {
    if (in.isEmpty())
        return;
    std::ifstream input = openInput(in);
    pump<Encryptor>(input, in, out, outName, passphrase);
}

void decryptFile(const QString& in, const QString& out, const QString& passphrase) {
    transformFile<Decryptor>(in, out, passphrase);
}
