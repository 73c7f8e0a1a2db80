#include "constants.h"
#include "encryptedfile.h"
#include "passphrasecipher.h"

#include <cryptopp/default.h>
#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

namespace {

// The format every backup and patch in the field is written in, spelled out independently of the
// code under test.
using Parameters = CryptoPP::DataParametersInfo<8, 16, 20, 8, 200>;
using Encryptor = CryptoPP::DataEncryptorWithMAC<CryptoPP::DES_EDE2, CryptoPP::SHA1,
                                                 CryptoPP::HMAC<CryptoPP::SHA1>, Parameters>;
using Decryptor = CryptoPP::DataDecryptorWithMAC<CryptoPP::DES_EDE2, CryptoPP::SHA1,
                                                 CryptoPP::HMAC<CryptoPP::SHA1>, Parameters>;

QByteArray directEncrypt(const QByteArray& plain, const QByteArray& passphrase) {
    std::string out;
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(plain.constData()), plain.size(), true,
                           new Encryptor(passphrase.constData(), new CryptoPP::StringSink(out)));
    return QByteArray::fromStdString(out);
}

QByteArray directDecrypt(const QByteArray& sealed, const QByteArray& passphrase) {
    std::string out;
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(sealed.constData()), sealed.size(), true,
                           new Decryptor(passphrase.constData(), new CryptoPP::StringSink(out)));
    return QByteArray::fromStdString(out);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray randomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& byte : data)
        byte = char(generator.bounded(256));
    return data;
}

} // namespace

class TestPassphraseCipher : public QObject {
    Q_OBJECT

private slots:
    void textRoundTrip_data();
    void textRoundTrip();
    void emptyText();
    void textFormatSharedWithLibrary();
    void badTextThrows_data();
    void badTextThrows();
    void fileRoundTrip_data();
    void fileRoundTrip();
    void badFileThrowsAndLeavesNothing_data();
    void badFileThrowsAndLeavesNothing();
    void unreadableInputKeepsExistingOutput();
    void emptyInputPathWritesNothing();
    void encryptedFileInOneStep_data();
    void encryptedFileInOneStep();
};

void TestPassphraseCipher::textRoundTrip_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("expected");
    const QString french = QStringLiteral("Année scolaire 2019-2020 : élèves, « maîtres » & cœur");
    QTest::newRow("accented French") << french << french;
    QTest::newRow("one character") << "a"
                                   << "a";
    QTest::newRow("blanks kept") << "  C:\\Sauvegardes \t"
                                 << "  C:\\Sauvegardes \t";
    QTest::newRow("beyond the basic plane") << QStringLiteral("clé 🔑") << QStringLiteral("clé 🔑");
    QTest::newRow("several blocks") << QString(1000, QLatin1Char('x')) << QString(1000, QLatin1Char('x'));
    QTest::newRow("stops at a zero character") << QString::fromUtf16(u"ab\0cd", 5) << "ab";
}

void TestPassphraseCipher::textRoundTrip() {
    QFETCH(QString, plain);
    QFETCH(QString, expected);
    const QString sealed = encryptString(plain, CRYPTO_PASSPHRASE);
    QVERIFY2(QRegularExpression(QStringLiteral("^([0-9A-F]{2})+$")).match(sealed).hasMatch(),
             qPrintable(sealed));
    QCOMPARE(decryptString(sealed, CRYPTO_PASSPHRASE), expected);
}

void TestPassphraseCipher::emptyText() {
    QCOMPARE(encryptString(QString(), CRYPTO_PASSPHRASE), QString());
    QCOMPARE(decryptString(QString(), CRYPTO_PASSPHRASE), QString());
    // An empty passphrase is a passphrase like any other.
    QCOMPARE(decryptString(encryptString("x", QString()), QString()), QString("x"));
}

void TestPassphraseCipher::textFormatSharedWithLibrary() {
    const QString plain = QStringLiteral("Année scolaire 2019-2020");
    const QByteArray passphrase = CRYPTO_PASSPHRASE.toUtf8();

    // Written once by the library itself: the parameters and encoding must never drift.
    const QString stored = "74CD1C30D6BAA4F08094C2F6E05063D39F185398690173EAC3B1C93027811E3DEE5B9AE304BF8D9B1"
                           "360ADF7DA3C46902A4B2"
                           "9712A189C3FAA11B10773984605";
    QCOMPARE(decryptString(stored, CRYPTO_PASSPHRASE), plain);
    // The hexadecimal reader takes either case and passes over anything that is not a digit.
    QCOMPARE(decryptString(stored.toLower().replace("a", "a\n").insert(10, " - "), CRYPTO_PASSPHRASE), plain);

    const QByteArray fromLibrary = directEncrypt(plain.toUtf8(), passphrase);
    QCOMPARE(decryptString(QString::fromLatin1(fromLibrary.toHex().toUpper()), CRYPTO_PASSPHRASE), plain);
    const QByteArray fromUs = QByteArray::fromHex(encryptString(plain, CRYPTO_PASSPHRASE).toLatin1());
    QCOMPARE(QString::fromUtf8(directDecrypt(fromUs, passphrase)), plain);
}

void TestPassphraseCipher::badTextThrows_data() {
    QTest::addColumn<QString>("sealed");
    QTest::addColumn<QString>("passphrase");
    const QString good = encryptString(QStringLiteral("mot de passe"), CRYPTO_PASSPHRASE);
    QString damaged = good;
    damaged[good.size() / 2] =
        damaged[good.size() / 2] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QTest::newRow("wrong passphrase") << good << "Rk4TqW8nVz2LpX6mHc9j";
    QTest::newRow("damaged") << damaged << CRYPTO_PASSPHRASE;
    QTest::newRow("truncated") << good.left(good.size() - 2) << CRYPTO_PASSPHRASE;
    QTest::newRow("plain text") << "localhost" << CRYPTO_PASSPHRASE;
    QTest::newRow("no hexadecimal digit") << "xyz" << CRYPTO_PASSPHRASE;
}

void TestPassphraseCipher::badTextThrows() {
    QFETCH(QString, sealed);
    QFETCH(QString, passphrase);
    QVERIFY_THROWS_EXCEPTION(CryptoPP::Exception, decryptString(sealed, passphrase));
}

void TestPassphraseCipher::fileRoundTrip_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    QTest::newRow("empty file") << QByteArray() << "vide.SQL";
    QTest::newRow("every byte value") << everyByte << "octets.bin";
    QTest::newRow("SQL script") << QStringLiteral("INSERT INTO classe VALUES ('6e', 'Sixième');\r\n").toUtf8()
                                << "script.sql";
    // Larger than the library's transfer blocks, in a folder with accents and blanks.
    QTest::newRow("archive in an accented folder")
        << randomBytes(3 * 1024 * 1024 + 17) << QStringLiteral("Sauvegardes élèves/BACKUP 2019.7Z");
}

void TestPassphraseCipher::fileRoundTrip() {
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString plain = dir.filePath(name);
    QVERIFY(QDir().mkpath(QFileInfo(plain).path()));
    QVERIFY(writeAll(plain, content));
    const QByteArray passphrase = CRYPTO_PASSPHRASE.toUtf8();

    encryptFile(plain, plain + ".XELO", CRYPTO_PASSPHRASE);
    const QByteArray sealed = readAll(plain + ".XELO");
    QVERIFY(sealed.size() > content.size());
    QCOMPARE(directDecrypt(sealed, passphrase), content);
    decryptFile(plain + ".XELO", plain + ".back", CRYPTO_PASSPHRASE);
    QCOMPARE(readAll(plain + ".back"), content);

    QVERIFY(writeAll(plain + ".patch", directEncrypt(content, passphrase)));
    decryptFile(plain + ".patch", plain + ".fromLibrary", CRYPTO_PASSPHRASE);
    QCOMPARE(readAll(plain + ".fromLibrary"), content);
}

void TestPassphraseCipher::badFileThrowsAndLeavesNothing_data() {
    QTest::addColumn<QByteArray>("sealed");
    QTest::addColumn<QString>("passphrase");
    // Large enough that decryption writes data before the check at the end fails.
    const QByteArray good = directEncrypt(randomBytes(1024 * 1024), CRYPTO_PASSPHRASE.toUtf8());
    QByteArray damagedAtEnd = good;
    damagedAtEnd[damagedAtEnd.size() - 30] = char(damagedAtEnd.at(damagedAtEnd.size() - 30) ^ 1);
    QTest::newRow("wrong passphrase") << good << "autre";
    QTest::newRow("damaged near the end") << damagedAtEnd << CRYPTO_PASSPHRASE;
    QTest::newRow("truncated") << good.left(good.size() / 2) << CRYPTO_PASSPHRASE;
    QTest::newRow("empty file") << QByteArray() << CRYPTO_PASSPHRASE;
    QTest::newRow("not encrypted") << QByteArray("PK\x03\x04 plain archive") << CRYPTO_PASSPHRASE;
}

void TestPassphraseCipher::badFileThrowsAndLeavesNothing() {
    QFETCH(QByteArray, sealed);
    QFETCH(QString, passphrase);
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath("in.XELO"), sealed));
    QVERIFY_THROWS_EXCEPTION(CryptoPP::Exception,
                             decryptFile(dir.filePath("in.XELO"), dir.filePath("out.7Z"), passphrase));
    QVERIFY(!QFile::exists(dir.filePath("out.7Z")));
}

void TestPassphraseCipher::unreadableInputKeepsExistingOutput() {
    QTemporaryDir dir;
    const QString existing = dir.filePath("existing.XELO");
    QVERIFY(writeAll(existing, "earlier backup"));
    QVERIFY_THROWS_EXCEPTION(CryptoPP::Exception,
                             encryptFile(dir.filePath("missing.7Z"), existing, CRYPTO_PASSPHRASE));
    QVERIFY_THROWS_EXCEPTION(CryptoPP::Exception,
                             decryptFile(dir.filePath("missing.XELO"), existing, CRYPTO_PASSPHRASE));
    QCOMPARE(readAll(existing), QByteArray("earlier backup"));

    QVERIFY(writeAll(dir.filePath("in.sql"), "SELECT 1;"));
    QVERIFY_THROWS_EXCEPTION(
        CryptoPP::Exception,
        encryptFile(dir.filePath("in.sql"), dir.filePath("no such folder/out.patch"), CRYPTO_PASSPHRASE));
}

void TestPassphraseCipher::emptyInputPathWritesNothing() {
    QTemporaryDir dir;
    encryptFile(QString(), dir.filePath("a.XELO"), CRYPTO_PASSPHRASE);
    decryptFile(QString(), dir.filePath("b.7Z"), CRYPTO_PASSPHRASE);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestPassphraseCipher::encryptedFileInOneStep_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("written");
    QTest::newRow("replaces the file there") << "in.sql"
                                             << "out.patch" << true;
    QTest::newRow("new file") << "in.sql"
                              << "new.patch" << true;
    QTest::newRow("source missing") << "missing.sql"
                                    << "out.patch" << false;
    QTest::newRow("target folder missing") << "in.sql"
                                           << "nowhere/out.patch" << false;
    QTest::newRow("target is a folder") << "in.sql"
                                        << "folder.patch" << false;
}

void TestPassphraseCipher::encryptedFileInOneStep() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath("in.sql"), "SELECT 'é';\n"));
    QVERIFY(writeAll(dir.filePath("out.patch"), "the patch of last year"));
    QVERIFY(QDir(dir.path()).mkdir("folder.patch"));
    const QStringList before = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    const QString error = writeEncryptedFile(dir.filePath(source), dir.filePath(target));
    QCOMPARE(error.isEmpty(), written);
    QStringList expected = before;
    if (written && !expected.contains(target)) {
        expected << target;
        expected.sort();
    }
    // No scratch file stays behind, whatever the outcome.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), expected);
    if (written) {
        decryptFile(dir.filePath(target), dir.filePath("back.sql"), CRYPTO_PASSPHRASE);
        QCOMPARE(readAll(dir.filePath("back.sql")), QByteArray("SELECT 'é';\n"));
    } else {
        QCOMPARE(readAll(dir.filePath("out.patch")), QByteArray("the patch of last year"));
    }
}

QTEST_GUILESS_MAIN(TestPassphraseCipher)
#include "tst_passphrasecipher.moc"
