#include "inifile.h"

#include <QFile>
#include <QString>

bool iniFileComplete(const QString& path, qsizetype keyCount) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    if (text.isEmpty())
        return keyCount == 0;
    if (!text.endsWith('\n'))
        return false;
    // Qt writes a section header, a blank line between sections, or "key=value" on a line of its own,
    // the key escaped so that it never starts with '[' nor holds '='.
    qsizetype keyLines = 0;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray content = line.trimmed();
        if (!content.startsWith('[') && content.contains('='))
            ++keyLines;
    }
    return keyLines >= keyCount;
}
