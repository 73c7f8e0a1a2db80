#include "filewrite.h"

#include <QCoreApplication>
#include <QFile>

bool writeWhole(QFile& file, const QByteArray& data) {
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 last = file.write(data.constData() + written, data.size() - written);
        if (last <= 0)
            return false;
        written += last;
    }
    return true;
}

QString writeFailureReason(const QFile& file) {
    // Qt reports a full disk (ENOSPC) as a resource error.
    if (file.error() == QFileDevice::ResourceError)
        return QCoreApplication::translate("FileWrite", "le disque est plein");
    return file.errorString();
}
