#include "serverinstall.h"

#include "logger.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Ends a failed step, saying why when asked.
bool failed(const std::error_code& error, QString* reason) {
    if (reason) {
        const std::error_condition condition = error.default_error_condition();
        *reason = condition.category() == std::generic_category() ? platform::fileErrorText(condition.value())
                                                                  : QString::fromStdString(error.message());
    }
    return false;
}

// What the system said of the call that just failed; 0 when it said nothing.
std::error_code lastSystemError() {
    return std::error_code(errno, std::generic_category());
}

bool copyContent(std::ifstream& input, std::ofstream& output, std::error_code& error) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        errno = 0;
        input.read(buffer.data(), std::streamsize(buffer.size()));
        if (input.bad()) {
            error = lastSystemError();
            return false;
        }
        if (input.gcount() == 0)
            break;
        errno = 0;
        if (!output.write(buffer.data(), input.gcount())) {
            error = lastSystemError();
            return false;
        }
    }
    errno = 0;
    output.close();
    if (output.fail()) {
        error = lastSystemError();
        return false;
    }
    return true;
}

// A whole copy of the file (a link's target for a link) with its permission bits, or none: a target
// that was there stays untouched, one cut short is removed. Our own, unbuffered, for the system's error:
// std::filesystem::copy_file says "input/output error" for a disk that fills in the middle of a file.
bool copyFile(const QString& source, const QString& target, std::error_code& error) {
    const std::filesystem::path to = platform::filesystemPath(target);
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ignored))) {
        error = std::make_error_code(std::errc::file_exists);
        return false;
    }
    errno = 0;
    std::ifstream input(platform::filesystemPath(source), std::ios::in | std::ios::binary);
    if (!input.is_open()) {
        error = lastSystemError();
        return false;
    }
    std::ofstream output;
    output.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    output.open(to, std::ios::out | std::ios::binary);
    if (!output.is_open()) {
        error = lastSystemError();
        return false;
    }
    if (!copyContent(input, output, error)) {
        output.close();
        std::filesystem::remove(to, ignored);
        return false;
    }
    QFile::setPermissions(target, QFile::permissions(source));
    return true;
}

} // namespace

bool copyRecursively(const QString& source, const QString& target, QString* reason) {
    debugLine(QStringLiteral("Copying from ") + source + QStringLiteral("\nto\n") + target);
    std::error_code error;
    if (!QFileInfo(source).isDir())
        return copyFile(source, target, error) || failed(error, reason);

    const QFileInfo targetInfo(target);
    if (!QDir(target).isRoot()) {
        QDir parent(targetInfo.absolutePath());
        debugLine(QStringLiteral("DIR ") + parent.absolutePath() +
                  (QFileInfo(parent.absolutePath()).isWritable() ? QStringLiteral(" is WRITABLE")
                                                                 : QStringLiteral(" is not WRITABLE")));
        debugLine(QStringLiteral("--") + targetInfo.absoluteFilePath());
        // To create_directory, a folder already there is no error; here it is one.
        if (!std::filesystem::create_directory(platform::filesystemPath(targetInfo.absoluteFilePath()),
                                               error))
            return failed(error ? error : std::make_error_code(std::errc::file_exists), reason);
    }

    const QStringList names = QDir(source).entryList(
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        if (!copyRecursively(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name, reason))
            return false;
    }
    return true;
}

QString myIniText(const QString& baseFolder, const QString& dataFolder) {
    const QStringList lines = {
        QStringLiteral("[client]"),
        QStringLiteral("port=3316"),
        QString(),
        QStringLiteral("[mysqld]"),
        QStringLiteral("port=3316"),
        QStringLiteral("basedir=") + quoted(baseFolder),
        QStringLiteral("datadir=") + quoted(dataFolder),
        QStringLiteral("default-storage-engine=INNODB"),
        QStringLiteral("sql-mode=") +
            quoted(QStringLiteral("STRICT_TRANS_TABLES,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION")),
        QStringLiteral("max_connections=100"),
        QStringLiteral("query_cache_size=0"),
        QStringLiteral("tmp_table_size=35M"),
        QStringLiteral("thread_cache_size=8"),
        QStringLiteral("innodb_buffer_pool_size=69M"),
        QStringLiteral("innodb_log_file_size=5M"),
        QStringLiteral("innodb_log_buffer_size=8M"),
        QStringLiteral("innodb_flush_log_at_trx_commit=1"),
        QStringLiteral("innodb_lock_wait_timeout=50"),
        QString(),
        QStringLiteral("[mysqldump]"),
        QStringLiteral("quick"),
        QString(),
        QStringLiteral("[mysql]"),
        QStringLiteral("no-auto-rehash"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
