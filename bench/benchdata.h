#pragma once

#include <QString>

// Fills the common database and one school year with about that many megabytes, photos included.
bool fillBenchDatabases(const QString& common, const QString& schoolYear, int megabytes);
