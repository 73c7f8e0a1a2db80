#pragma once

#include <QString>
#include <QStringList>

// Whether the INI file at path holds a line for each key (a key in a group by its last name) and its last
// line whole. Qt puts a settings file cut short by a full disk in place and reports no error; this reads
// what reached the disk. Keys are plain names, written as they are.
bool iniFileComplete(const QString& path, const QStringList& keys);
