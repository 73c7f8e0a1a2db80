#include "serverinstall.h"

#include "logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

bool copyRecursively(const QString& source, const QString& target) {
    debugLine(QStringLiteral("Copying from ") + source + QStringLiteral("\nto\n") + target);
    if (!QFileInfo(source).isDir())
        return QFile::copy(source, target);

    const QFileInfo targetInfo(target);
    if (!QDir(target).isRoot()) {
        QDir parent(targetInfo.absolutePath());
        debugLine(QStringLiteral("DIR ") + parent.absolutePath() +
                  (QFileInfo(parent.absolutePath()).isWritable() ? QStringLiteral(" is WRITABLE")
                                                                 : QStringLiteral(" is not WRITABLE")));
        debugLine(QStringLiteral("--") + targetInfo.absoluteFilePath());
        if (!parent.mkdir(targetInfo.fileName()))
            return false;
    }

    const QStringList names = QDir(source).entryList(
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        if (!copyRecursively(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name))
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
