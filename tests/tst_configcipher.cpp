/*
 * Tests the configuration cipher (aesEncryptString, aesDecryptString and deriveAesKeyIv) three
 * ways: against a second implementation built from Crypto++ and Qt's encoder, against fixed
 * ciphertexts, and on malformed Base64 input. The reference hashes the UTF-16LE password with
 * SHA-1 into a 24-byte key whose last four bytes stay zero. Its IV is the AES encryption of an
 * all-zero block, and it then runs AES in CFB mode with one-byte feedback before Base64. Because
 * that mode is a byte stream, the ciphertext is exactly as long as the plaintext bytes. A shared
 * plaintext prefix therefore gives a shared ciphertext prefix, and the size and prefix tests rely
 * on both.
 */
#include "configcipher.h"
#include "constants.h"

#include <cryptopp/aes.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

#include <QStringEncoder>
#include <QtTest>

#include <string>

namespace {

// The same cipher written a second way: Qt's UTF-16LE encoder, Crypto++'s own CFB mode with a
// one-byte feedback size and its Base64 encoder.
std::string reference(const QString& plain, const QString& password) {
    // Each UTF-16 unit becomes two bytes, so a character outside the basic plane, stored as a
    // surrogate pair, becomes four.
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    const QByteArray passwordBytes = utf16.encode(password);
    const QByteArray plainBytes = utf16.encode(plain);

    // SHA-1 fills only the first 20 of the 24 bytes. The zero-initialised tail makes AES run with
    // a 192-bit key whose last four bytes are zero, and the deriveAesKeyIv test expects the same
    // tail.
    CryptoPP::byte key[24] = {};
    CryptoPP::SHA1 sha;
    sha.Update(reinterpret_cast<const CryptoPP::byte*>(passwordBytes.constData()), passwordBytes.size());
    sha.Final(key);
    CryptoPP::AES::Encryption block(key, sizeof key);
    const CryptoPP::byte zeros[16] = {};
    CryptoPP::byte iv[16];
    // The IV is the key's encryption of sixteen zero bytes, so it depends only on the password.
    block.ProcessBlock(zeros, iv);

    // The final argument is the feedback size in bytes, giving CFB-8: no padding, and one output
    // byte per input byte.
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cfb(key, sizeof key, iv, 1);
    std::string out;
    // pumpAll is true, so the whole input is processed at construction. The chained filters are
    // owned by the object they are attached to. Passing false to Base64Encoder leaves out line
    // breaks, so long values stay on one line.
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(plainBytes.constData()), plainBytes.size(),
                           true,
                           new CryptoPP::StreamTransformationFilter(
                               cfb, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(out), false)));
    return out;
}

QByteArray decoded(const QString& text) {
    // Base64 text is ASCII, so toLatin1 loses nothing for well-formed input.
    return QByteArray::fromBase64(text.toLatin1());
}

} // namespace

class TestConfigCipher : public QObject {
    Q_OBJECT

private slots:
    void againstReference_data();
    void againstReference();
    void knownValues_data();
    void knownValues();
    void deriveAesKeyIv();
    void sharedPrefix();
    void decryptEdges_data();
    void decryptEdges();
};

void TestConfigCipher::againstReference_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << "" << DB_ROOT_PASSWORD;
    QTest::newRow("one unit") << "x" << DB_ROOT_PASSWORD;
    QTest::newRow("address") << "192.168.1.20" << DB_ROOT_PASSWORD;
    QTest::newRow("blanks kept") << "  serveur  " << DB_ROOT_PASSWORD;
    QTest::newRow("accented") << "Élève à l'école, été" << DB_ROOT_PASSWORD;
    QTest::newRow("outside the basic plane") << "clé 𝄞 😀" << DB_ROOT_PASSWORD;
    QTest::newRow("equals and slash") << "a=b/c+d" << DB_ROOT_PASSWORD;
    QTest::newRow("longer than blocks") << QString(100, QChar(u'ß')) << DB_ROOT_PASSWORD;
    QTest::newRow("empty password") << "veldin"
                                    << "";
    QTest::newRow("accented password") << "veldin"
                                       << "mötdepässe😀";
}

void TestConfigCipher::againstReference() {
    QFETCH(QString, plain);
    QFETCH(QString, password);
    // Checks three things: the output matches the reference, it decrypts back to the plaintext,
    // and a second encryption gives the same text, because the IV is fixed.
    const QString encrypted = aesEncryptString(plain, password);
    QCOMPARE(encrypted.toStdString(), reference(plain, password));
    QCOMPARE(aesDecryptString(encrypted, password), plain);
    QCOMPARE(aesEncryptString(plain, password), encrypted);

    const qsizetype cipherBytes = 2 * plain.size();
    QCOMPARE(decoded(encrypted).size(), cipherBytes);
    QCOMPARE(encrypted.size(), 4 * ((cipherBytes + 2) / 3));
    // Base64 pads the last group of three bytes: one spare byte gives two '=', two spare bytes
    // give one, and none gives none.
    const int padding = cipherBytes % 3 == 0 ? 0 : 3 - int(cipherBytes % 3);
    QCOMPARE(encrypted.size() - QString(encrypted).remove('=').size(), padding);
}

// Worked out with openssl (aes-192-cfb8, key and vector derived by hand): what the client machines
// already read.
void TestConfigCipher::knownValues_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("expected");
    QTest::newRow("veldin") << "veldin"
                            << "o2vxnMMpVhvOuh0T";
    QTest::newRow("accented, outside the basic plane") << "Élève 𝄞"
                                                       << "HET8jOwvbulM+GcZJ4N5HQ==";
}

void TestConfigCipher::knownValues() {
    QFETCH(QString, plain);
    QFETCH(QString, expected);
    QCOMPARE(aesEncryptString(plain, DB_ROOT_PASSWORD), expected);
    QCOMPARE(aesDecryptString(expected, DB_ROOT_PASSWORD), plain);
}

void TestConfigCipher::deriveAesKeyIv() {
    unsigned char key[CONFIG_KEY_SIZE];
    unsigned char iv[CONFIG_IV_SIZE];
    ::deriveAesKeyIv(DB_ROOT_PASSWORD, key, iv);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(key), sizeof key).toHex(),
             QByteArray("24207c378e974143a30a5a8cef8e25774d5a96b200000000"));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(iv), sizeof iv).toHex(),
             QByteArray("820f03ba980803646a0714235fd7fe94"));

    // An empty password hashes the empty byte string.
    ::deriveAesKeyIv(QString(), key, iv);
    // Only the first 20 key bytes are compared, the part SHA-1 writes; the rest stays zero as
    // above.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(key), 20).toHex(),
             QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

void TestConfigCipher::sharedPrefix() {
    const QByteArray shortOne = decoded(aesEncryptString("veldin", DB_ROOT_PASSWORD));
    const QByteArray longOne = decoded(aesEncryptString("veldin_2024", DB_ROOT_PASSWORD));
    // In a stream mode, "veldin_2024" starts with the same encrypted bytes as "veldin".
    QVERIFY(longOne.startsWith(shortOne));
    // Changing only the last character changes the ciphertext, so the prefix property does not
    // come from ignoring input.
    QVERIFY(decoded(aesEncryptString("veldio", DB_ROOT_PASSWORD)) != shortOne);
}

void TestConfigCipher::decryptEdges_data() {
    const QString veldin = aesEncryptString("veldin", DB_ROOT_PASSWORD);
    // The edge cases are cut from the 12 ciphertext bytes of "veldin".
    const QByteArray cipher = decoded(veldin);
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    // One byte is half a UTF-16 unit, so nothing decodes and the result is empty rather than
    // garbage.
    QTest::newRow("one byte") << QString::fromLatin1(cipher.left(1).toBase64()) << "";
    // Five bytes give two whole units, "ve"; the stray fifth byte is dropped.
    QTest::newRow("odd length loses its last byte") << QString::fromLatin1(cipher.left(5).toBase64()) << "ve";
    // A blank, a newline and '*' inserted after four Base64 characters still decrypt to "veldin",
    // so characters outside the Base64 alphabet are passed over, not rejected.
    QTest::newRow("foreign characters skipped") << veldin.left(4) + " \n*" + veldin.mid(4) << "veldin";
}

void TestConfigCipher::decryptEdges() {
    QFETCH(QString, encoded);
    QFETCH(QString, expected);
    QCOMPARE(aesDecryptString(encoded, DB_ROOT_PASSWORD), expected);
}

QTEST_GUILESS_MAIN(TestConfigCipher)
#include "tst_configcipher.moc"
