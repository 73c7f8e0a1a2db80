#pragma once

#include <QString>

#include <chrono>

// Whether something accepts a TCP connection on address:port within the time given: a server is
// already there.
bool portAnswers(const QString& address, int port, std::chrono::milliseconds timeout);
