#include "inifile.h"

#include <QFile>
#include <QString>

#include <functional>

namespace {

// Each key line of an INI text, trimmed, with the header of the section it is in.
void forEachKeyLine(const QByteArray& text,
                    const std::function<void(const QByteArray&, const QByteArray&)>& use) {
    QByteArray section = "[General]";
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray content = line.trimmed();
        if (content.startsWith('['))
            section = content;
        else if (content.contains('='))
            use(section, content);
    }
}

} // namespace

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
    forEachKeyLine(text, [&keyLines](const QByteArray&, const QByteArray&) { ++keyLines; });
    return keyLines >= keyCount;
}

IniLine iniLine(const QByteArray& text, const QString& key) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QByteArray section = slash < 0 ? QByteArray("[General]") : '[' + key.left(slash).toUtf8() + ']';
    const QByteArray name = key.mid(slash + 1).toUtf8();
    IniLine found{section, QByteArray()};
    forEachKeyLine(text, [&](const QByteArray& inSection, const QByteArray& line) {
        if (inSection == section && line.left(line.indexOf('=')).trimmed() == name)
            found.line = line;
    });
    return found;
}

bool iniHoldsLines(const QByteArray& text, const QList<IniLine>& lines) {
    QList<IniLine> missing = lines;
    forEachKeyLine(text, [&missing](const QByteArray& section, const QByteArray& line) {
        missing.removeIf(
            [&](const IniLine& wanted) { return wanted.section == section && wanted.line == line; });
    });
    for (const IniLine& wanted : lines) {
        if (wanted.line.isEmpty())
            return false;
    }
    return missing.isEmpty();
}
