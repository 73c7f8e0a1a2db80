// Times encryptFile and decryptFile against the same Crypto++ chain pumping the same file directly,
// and shows the peak memory of each, for files of several sizes.
// Usage: cipherbench [MiB ...] [--runs N]   (default: 64 1024, best of 2 runs)
// Each measurement runs in a child process so that its peak resident size is its own.

#include "constants.h"
#include "passphrasecipher.h"

#include <cryptopp/default.h>
#include <cryptopp/des.h>
#include <cryptopp/files.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Parameters = CryptoPP::DataParametersInfo<8, 16, 20, 8, 200>;
using Encryptor = CryptoPP::DataEncryptorWithMAC<CryptoPP::DES_EDE2, CryptoPP::SHA1,
                                                 CryptoPP::HMAC<CryptoPP::SHA1>, Parameters>;
using Decryptor = CryptoPP::DataDecryptorWithMAC<CryptoPP::DES_EDE2, CryptoPP::SHA1,
                                                 CryptoPP::HMAC<CryptoPP::SHA1>, Parameters>;

// One measurement: wall seconds seen by the parent and the child's peak resident size in KiB.
struct Measure {
    double seconds;
    long peakKiB;
};

// Times from before the fork to after wait4, so fork and wait count too. The child runs work and
// leaves through _exit, so the destructors and exit handlers of the state copied from the parent
// do not run. An exception gives code 1.
Measure runInChild(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the child's own usage, so ru_maxrss is its peak alone, untouched by the
    // parent's memory.
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measurement failed\n");
        // A failed measurement ends the whole program rather than reporting a partial result.
        std::exit(1);
    }
    return {elapsed.count(), usage.ru_maxrss};
}

// Alternates the two, each going first in turn, so that a change in machine load or in the page
// cache falls on both alike.
std::pair<Measure, Measure> bestOf(const std::function<void()>& direct, const std::function<void()>& ours,
                                   int runs) {
    // Seconds start far above any real time so the first run replaces them; the best time is the
    // minimum, while the peak kept is the maximum.
    Measure bestDirect{1e300, 0}, bestOurs{1e300, 0};
    auto keep = [](const Measure& m, Measure& best) {
        best.seconds = std::min(best.seconds, m.seconds);
        best.peakKiB = std::max(best.peakKiB, m.peakKiB);
    };
    for (int i = 0; i < runs; ++i) {
        // Even runs go direct first, odd runs ours first.
        if (i % 2 == 0) {
            keep(runInChild(direct), bestDirect);
            keep(runInChild(ours), bestOurs);
        } else {
            keep(runInChild(ours), bestOurs);
            keep(runInChild(direct), bestDirect);
        }
    }
    return {bestDirect, bestOurs};
}

void writeRandomFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    // One 1 MiB buffer refilled each pass with random 32-bit words; the last write is cut to what
    // is left: 2.5 MiB writes 1, 1 and 0.5 MiB.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < bytes; done += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), std::min<qint64>(block.size(), bytes - done));
    }
}

void report(const char* name, qint64 bytes, const Measure& direct, const Measure& ours) {
    const double mib = double(bytes) / (1 << 20);
    // The ratio is direct over ours, so above 1 means ours was faster: direct 2 s and ours 2.5 s
    // give 0.8.
    std::printf("  %-8s direct %7.1f MiB/s %7ld KiB peak | ours %7.1f MiB/s %7ld KiB peak | ratio %.3f\n",
                name, mib / direct.seconds, direct.peakKiB, mib / ours.seconds, ours.peakKiB,
                direct.seconds / ours.seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::vector<qint64> sizes;
    int runs = 2;
    const QStringList args = app.arguments().mid(1);
    // Every word but --runs and its value is a size in MiB: "8 --runs 3" measures 8 MiB, best of
    // 3.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            sizes.push_back(args[i].toLongLong() << 20);
    }
    if (sizes.empty())
        sizes = {qint64(64) << 20, qint64(1024) << 20};

    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.bin"));
    const QString sealed = dir.filePath(QStringLiteral("sealed.XELO"));
    const QString opened = dir.filePath(QStringLiteral("opened.bin"));
    // The same passphrase the direct chains and encryptFile and decryptFile use.
    const std::string key = CRYPTO_PASSPHRASE.toStdString();
    const std::string plainPath = plain.toStdString(), sealedPath = sealed.toStdString(),
                      openedPath = opened.toStdString();

    for (const qint64 bytes : sizes) {
        // In a child too, so that the buffer it uses does not swell the measured processes.
        runInChild([&] { writeRandomFile(plain, bytes); });
        std::printf("%lld MiB, best of %d runs\n", static_cast<long long>(bytes >> 20), runs);
        std::fflush(stdout);
        // Both sides read the same plain file and write the same sealed file; the decrypt pair
        // below reads the sealed file the last encrypt run left.
        const auto [directEncrypt, ourEncrypt] = bestOf(
            [&] {
                CryptoPP::FileSource(plainPath.c_str(), true,
                                     new Encryptor(key.c_str(), new CryptoPP::FileSink(sealedPath.c_str())));
            },
            [&] { encryptFile(plain, sealed, CRYPTO_PASSPHRASE); }, runs);
        report("encrypt", bytes, directEncrypt, ourEncrypt);
        const auto [directDecrypt, ourDecrypt] = bestOf(
            [&] {
                CryptoPP::FileSource(sealedPath.c_str(), true,
                                     new Decryptor(key.c_str(), new CryptoPP::FileSink(openedPath.c_str())));
            },
            [&] { decryptFile(sealed, opened, CRYPTO_PASSPHRASE); }, runs);
        report("decrypt", bytes, directDecrypt, ourDecrypt);
        // Removed after each size so the next size starts with neither output present.
        QFile::remove(sealed);
        QFile::remove(opened);
    }
    return 0;
}
