#include "logger.h"

#include <QDebug>

#include <iostream>

void logMessage(int level, const std::string& message) {
    static const char* const tags[] = {"[INFO]", "[WARN]", "[DEBUG]", "[VERBOSE]", "[SEVERE]"};
    if (level < LogLevel::INFO || level > LogLevel::SEVERE)
        return;
    std::ostream& stream = level == LogLevel::SEVERE ? std::cerr : std::cout;
    stream << tags[level] << ' ' << message << std::endl;
}

void debugLine(const QString& text) {
    qDebug().noquote() << text;
}
