#pragma once

#include <QtGlobal>

class QString;

// Whether an INI file that Qt wrote reached the disk whole: its last byte ends a line, and it holds a key
// line for each of keyCount keys. Qt puts a settings file cut short by a full disk in place and reports no
// error. Judged by the file's structure, never by key names, which Qt writes escaped ("a b" as "a%20b").
bool iniFileComplete(const QString& path, qsizetype keyCount);
