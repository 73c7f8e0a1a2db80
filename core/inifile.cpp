#include "inifile.h"

#include <QFile>

bool iniFileComplete(const QString& path, const QStringList& keys) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = QByteArrayLiteral("\n") + file.readAll();
    if (!text.endsWith('\n'))
        return false;
    for (const QString& key : keys) {
        const QString name = key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
        if (!text.contains(QByteArrayLiteral("\n") + name.toUtf8() + '='))
            return false;
    }
    return true;
}
