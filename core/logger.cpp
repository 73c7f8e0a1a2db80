#include "logger.h"

#include <iostream>

void logMessage(int level, const std::string& message) {
    static const char* const tags[] = {"[INFO]", "[WARN]", "[DEBUG]", "[VERBOSE]", "[SEVERE]"};
    if (level < LogLevel::INFO || level > LogLevel::SEVERE)
        return;
    std::ostream& stream = level == LogLevel::SEVERE ? std::cerr : std::cout;
    stream << tags[level] << ' ' << message << std::endl;
}
