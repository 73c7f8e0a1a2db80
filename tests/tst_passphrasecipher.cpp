#include "constants.h"
#include "encryptedfile.h"
#include "fileaccesserror.h"
#include "passphrasecipher.h"
#ifdef Q_OS_UNIX
#include "filesizelimit.h"
#endif

#include <cryptopp/default.h>
#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// While not 0, every allocation leaves errno at this value, as glibc's malloc may leave ENOMEM after it
// succeeded on a second try: a failure's reason must be taken before anything allocates.
int allocationErrno = 0;

} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    if (allocationErrno != 0)
        errno = allocationErrno;
    return block;
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

// A folder opened or replaced as a file: Windows refuses access where the other systems name the folder.
#ifdef Q_OS_WIN
const int folderAsFileError = EACCES;
const QString folderAsFileText = QStringLiteral("accès refusé");
#else
const int folderAsFileError = EISDIR;
const QString folderAsFileText = QStringLiteral("c'est un dossier et non un fichier");
#endif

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
    void fileAccessFailures_data();
    void fileAccessFailures();
    void emptyInputPathWritesNothing();
    void encryptedFileInOneStep_data();
    void encryptedFileInOneStep();
#ifdef Q_OS_UNIX
    void encryptedFileModes_data();
    void encryptedFileModes();
    void encryptedFileThroughLink_data();
    void encryptedFileThroughLink();
#endif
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
    // The data's own failure, never one of reading or writing: only this one may call the file damaged.
    try {
        decryptFile(dir.filePath("in.XELO"), dir.filePath("out.7Z"), passphrase);
        QFAIL("no exception");
    } catch (const FileAccessError& e) {
        QFAIL(e.what());
    } catch (const CryptoPP::Exception&) {
    }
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
    // A folder opens for reading on Linux and fails only when read, after the output was opened.
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY_THROWS_EXCEPTION(CryptoPP::Exception,
                             encryptFile(dir.filePath("folder"), existing, CRYPTO_PASSPHRASE));
    QVERIFY_THROWS_EXCEPTION(CryptoPP::Exception,
                             decryptFile(dir.filePath("folder"), existing, CRYPTO_PASSPHRASE));
    QCOMPARE(readAll(existing), QByteArray("earlier backup"));

    QVERIFY(writeAll(dir.filePath("in.sql"), "SELECT 1;"));
    QVERIFY_THROWS_EXCEPTION(
        CryptoPP::Exception,
        encryptFile(dir.filePath("in.sql"), dir.filePath("no such folder/out.patch"), CRYPTO_PASSPHRASE));
}

void TestPassphraseCipher::fileAccessFailures_data() {
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("sizeLimit"); // 0: none
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("systemError");
    const int reading = FileAccessError::Reading;
    const int writing = FileAccessError::Writing;
    QTest::newRow("decrypt: input missing") << true << "missing.XELO"
                                            << "out.7Z" << 0 << reading << ENOENT;
    QTest::newRow("decrypt: input is a folder") << true << "folder"
                                                << "out.7Z" << 0 << reading << EISDIR;
    QTest::newRow("encrypt: input is a folder") << false << "folder"
                                                << "out.XELO" << 0 << reading << EISDIR;
    QTest::newRow("decrypt: output folder missing") << true << "in.XELO"
                                                    << "nowhere/out.7Z" << 0 << writing << ENOENT;
    QTest::newRow("decrypt: output is a folder") << true << "in.XELO"
                                                 << "folder" << 0 << writing << folderAsFileError;
#ifdef Q_OS_LINUX
    // Opens, then its first read fails: never to be taken for the end of the file.
    QTest::newRow("decrypt: input read fails") << true << "/proc/self/mem"
                                               << "out.7Z" << 0 << reading << EIO;
#endif
#ifdef Q_OS_UNIX
    // As on a full disk: the write fails part way, after the first blocks went through.
    QTest::newRow("decrypt: output grows past the limit") << true << "in.XELO"
                                                          << "out.7Z" << 16384 << writing << EFBIG;
    QTest::newRow("encrypt: output grows past the limit") << false << "in.7Z"
                                                          << "out.XELO" << 16384 << writing << EFBIG;
#endif
}

void TestPassphraseCipher::fileAccessFailures() {
    QFETCH(bool, decrypt);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(int, sizeLimit);
    QFETCH(int, side);
    QFETCH(int, systemError);
    QTemporaryDir dir;
    const QByteArray plain = randomBytes(256 * 1024);
    QVERIFY(writeAll(dir.filePath("in.7Z"), plain));
    QVERIFY(writeAll(dir.filePath("in.XELO"), directEncrypt(plain, CRYPTO_PASSPHRASE.toUtf8())));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QStringList before = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    // An absolute input stays as it is.
    const QString source = QDir(dir.path()).filePath(input);
    const QString target = dir.filePath(output);

    std::optional<FileAccessError> failure;
    {
#ifdef Q_OS_UNIX
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit.emplace(sizeLimit);
#endif
        allocationErrno = ENOMEM;
        const auto disarm = qScopeGuard([] { allocationErrno = 0; });
        try {
            if (decrypt)
                decryptFile(source, target, CRYPTO_PASSPHRASE);
            else
                encryptFile(source, target, CRYPTO_PASSPHRASE);
        } catch (const FileAccessError& e) {
            failure = e;
        } catch (const CryptoPP::Exception& e) {
            // What the boxes take for a damaged file.
            QFAIL(e.what());
        }
    }
    QVERIFY(failure);
    QCOMPARE(int(failure->side()), side);
    QCOMPARE(failure->systemError(), systemError);
    // Nothing part-written stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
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
    QTest::addColumn<int>("sizeLimit"); // 0: none
    // Empty when written; %1 is the folder of the test.
    QTest::addColumn<QString>("error");
    QTest::newRow("replaces the file there") << "in.sql"
                                             << "out.patch" << 0 << QString();
    QTest::newRow("new file") << "in.sql"
                              << "new.patch" << 0 << QString();
    QTest::newRow("large source") << "large.7Z"
                                  << "out.patch" << 0 << QString();
    QTest::newRow("no source named") << QString() << "out.patch" << 0
                                     << QStringLiteral("aucun fichier à chiffrer n'a été indiqué");
    QTest::newRow("source missing")
        << "missing.sql"
        << "out.patch" << 0
        << QStringLiteral("le fichier %1/missing.sql ne peut pas être lu (le fichier ou le dossier est "
                          "introuvable)");
    QTest::newRow("target folder missing")
        << "in.sql"
        << "nowhere/out.patch" << 0
        << QStringLiteral("le dossier %1/nowhere ne peut pas recevoir le fichier (le fichier ou le dossier "
                          "est introuvable)");
    QTest::newRow("target is a folder")
        << "in.sql"
        << "folder.patch" << 0
        << QStringLiteral("le fichier %1/folder.patch ne peut pas être écrit (") + folderAsFileText + ")";
#ifdef Q_OS_UNIX
    // As on a full disk, part way through: the file it would have replaced stays byte for byte.
    QTest::newRow("write fails part way")
        << "large.7Z"
        << "out.patch" << 16384
        << QStringLiteral(
               "le dossier %1 ne peut pas recevoir le fichier (le fichier dépasse la taille permise)");
#endif
}

void TestPassphraseCipher::encryptedFileInOneStep() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, sizeLimit);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QByteArray large = randomBytes(256 * 1024);
    QVERIFY(writeAll(dir.filePath("in.sql"), "SELECT 'é';\n"));
    QVERIFY(writeAll(dir.filePath("large.7Z"), large));
    QVERIFY(writeAll(dir.filePath("out.patch"), "the patch of last year"));
    QVERIFY(QDir(dir.path()).mkdir("folder.patch"));
    const QStringList before = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    QString failure;
    {
#ifdef Q_OS_UNIX
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit.emplace(sizeLimit);
#endif
        failure =
            writeEncryptedFile(source.isEmpty() ? QString() : dir.filePath(source), dir.filePath(target));
    }
    QCOMPARE(failure, error.isEmpty() ? QString() : QDir::toNativeSeparators(error.arg(dir.path())));
    QStringList expected = before;
    if (error.isEmpty() && !expected.contains(target)) {
        expected << target;
        expected.sort();
    }
    // No scratch file stays behind, whatever the outcome.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), expected);
    if (error.isEmpty()) {
        decryptFile(dir.filePath(target), dir.filePath("back"), CRYPTO_PASSPHRASE);
        QCOMPARE(readAll(dir.filePath("back")), readAll(dir.filePath(source)));
    } else {
        QCOMPARE(readAll(dir.filePath("out.patch")), QByteArray("the patch of last year"));
    }
}

#ifdef Q_OS_UNIX
void TestPassphraseCipher::encryptedFileModes_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("existingMode"); // -1: no file there
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<int>("owner"); // user and group of the file there, -1: the process's own
    QTest::newRow("new file, usual mask") << 022 << -1 << 0644 << -1;
    QTest::newRow("new file, strict mask") << 027 << -1 << 0640 << -1;
    QTest::newRow("replaced file keeps its mode") << 022 << 0600 << 0600 << -1;
    QTest::newRow("replaced file readable by all") << 077 << 0664 << 0664 << -1;
    // Replaced as the folder allows, the file stays read-only.
    QTest::newRow("replaced read-only file") << 022 << 0444 << 0444 << -1;
    QTest::newRow("replaced file of another user") << 022 << 0640 << 0640 << 65534;
}

void TestPassphraseCipher::encryptedFileModes() {
    QFETCH(int, mask);
    QFETCH(int, existingMode);
    QFETCH(int, expectedMode);
    QFETCH(int, owner);
    if (owner >= 0 && ::geteuid() != 0)
        QSKIP("Only root may give a file to another user");
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath("in.sql"), "SELECT 1;\n"));
    const QByteArray target = QFile::encodeName(dir.filePath("out.patch"));
    if (existingMode >= 0) {
        QVERIFY(writeAll(dir.filePath("out.patch"), "old"));
        QCOMPARE(::chmod(target.constData(), mode_t(existingMode)), 0);
        if (owner >= 0)
            QCOMPARE(::chown(target.constData(), uid_t(owner), gid_t(owner)), 0);
    }
    const mode_t saved = ::umask(mode_t(mask));
    const QString error = writeEncryptedFile(dir.filePath("in.sql"), dir.filePath("out.patch"));
    ::umask(saved);
    QCOMPARE(error, QString());
    struct stat status {};
    QCOMPARE(::stat(target.constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), expectedMode);
    QCOMPARE(status.st_uid, owner >= 0 ? uid_t(owner) : ::geteuid());
    QCOMPARE(status.st_gid, owner >= 0 ? gid_t(owner) : ::getegid());
}

void TestPassphraseCipher::encryptedFileThroughLink_data() {
    QTest::addColumn<QString>("pointsAt"); // what the link holds; %1 is the folder of the test
    QTest::addColumn<bool>("existing");    // whether the file it points at is there
    QTest::newRow("link") << "%1/ailleurs/out.patch" << true;
    QTest::newRow("relative link") << "ailleurs/out.patch" << true;
    QTest::newRow("link to a file not there yet") << "%1/ailleurs/out.patch" << false;
}

// A backup or a patch written over a link: the file it points at takes the new content, the link stays a
// link, and no scratch file stays beside either.
void TestPassphraseCipher::encryptedFileThroughLink() {
    QFETCH(QString, pointsAt);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("ailleurs");
    QVERIFY(QDir().mkdir(elsewhere));
    QVERIFY(writeAll(dir.filePath("in.sql"), "SELECT 'é';\n"));
    const QString target = elsewhere + "/out.patch";
    if (existing)
        QVERIFY(writeAll(target, "the patch of last year"));
    const QString link = dir.filePath("out.patch");
    QVERIFY(QFile::link(pointsAt.contains("%1") ? pointsAt.arg(dir.path()) : pointsAt, link));

    QCOMPARE(writeEncryptedFile(dir.filePath("in.sql"), link), QString());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System),
        QStringList({"ailleurs", "in.sql", "out.patch"}));
    QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList{"out.patch"});
    decryptFile(target, dir.filePath("back"), CRYPTO_PASSPHRASE);
    QCOMPARE(readAll(dir.filePath("back")), QByteArray("SELECT 'é';\n"));
}
#endif

QTEST_GUILESS_MAIN(TestPassphraseCipher)
#include "tst_passphrasecipher.moc"
