#pragma once

#include <QString>

#include <string>

namespace LogLevel {
enum Level : int { INFO = 0, WARN = 1, DEBUG = 2, VERBOSE = 3, SEVERE = 4 };
}

// One tagged line per call; levels 0-3 on standard output, SEVERE on standard error.
void logMessage(int level, const std::string& message);

// One line of Qt's debug output, as written: no quotes, no added blanks.
void debugLine(const QString& text);
