#pragma once

#include <QString>

#include <chrono>

// Whether something accepts a TCP connection on address:port within the time given: a server is
// already there.
bool portAnswers(const QString& address, int port, std::chrono::milliseconds timeout);

// Whether a server accepts a TCP connection on address:port yet sends nothing within the time given, as a
// hung server does. MySQL speaks first; a client of it waiting for that greeting would wait for ever,
// and mysqldump takes no connect timeout. False when nothing accepts: the client then says why itself.
bool serverStaysSilent(const QString& address, int port, std::chrono::milliseconds timeout);
