#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

class QString;

// Whether an INI file that Qt wrote reached the disk whole: its last byte ends a line, and it holds a key
// line for each of keyCount keys. Qt puts a settings file cut short by a full disk in place and reports no
// error. Judged by the file's structure, never by key names, which Qt writes escaped ("a b" as "a%20b").
bool iniFileComplete(const QString& path, qsizetype keyCount);

// A key's line as Qt writes it, in its section: "[General]" for a key outside any group.
struct IniLine {
    QByteArray section;
    QByteArray line;
};

// The line of key in an INI text that Qt wrote, empty when there is none. For the program's own keys
// ("server", "database/port"), which Qt writes as they are.
IniLine iniLine(const QByteArray& text, const QString& key);

// Whether text holds each of lines, each in its section.
bool iniHoldsLines(const QByteArray& text, const QList<IniLine>& lines);
