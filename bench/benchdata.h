#pragma once

#include <QString>
#include <QtGlobal>

// Points the settings at the MariaDB test server, backing up those two databases into the temporary folder.
void useBenchServer(const QString& common, const QString& schoolYear);

// Fills the common database and one school year with about that many megabytes, photos included.
bool fillBenchDatabases(const QString& common, const QString& schoolYear, int megabytes);

// A field of /proc/self/status ("VmHWM:", "VmRSS:"), in KiB; -1 when it cannot be read.
qint64 statusKiB(const char* field);
