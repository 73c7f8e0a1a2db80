#include "filewrite.h"

#include "platform.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

bool writeAll(QFile& file, const QByteArray& data) {
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 last = file.write(data.constData() + written, data.size() - written);
        if (last <= 0)
            return false;
        written += last;
    }
    return true;
}

// error: errno as the failed call left it. Qt reports a full disk (ENOSPC) as a resource error.
QString failureReason(const QFile& file, int error) {
    if (file.error() == QFileDevice::ResourceError)
        return platform::fileErrorText(ENOSPC);
    return error != 0 ? platform::fileErrorText(error) : file.errorString();
}

} // namespace

QString writeWholeFile(const QString& path, const NextPiece& nextPiece, QIODevice::OpenMode extraMode) {
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered | extraMode))
        return failureReason(file, errno);
    for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece()) {
        errno = 0;
        if (!writeAll(file, piece)) {
            const QString reason = failureReason(file, errno);
            file.remove();
            return reason;
        }
    }
    return QString();
}

QString writeWholeFile(const QString& path, const QByteArray& content, QIODevice::OpenMode extraMode) {
    bool handed = false;
    return writeWholeFile(
        path,
        [&content, &handed] {
            if (handed)
                return QByteArray();
            handed = true;
            return content;
        },
        extraMode);
}

QString linkTarget(const QString& path) {
    QFileInfo file(path);
    // A loop of links names no file: the path as it is, which no write then gets through.
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.filePath();
}
