#pragma once

#include <QString>

// Whether a client's standard error says it never got to run anything: the server refused the connection
// or the login ("ERROR 1045 (28000): Access denied ...", "psql: error: connection to server ...",
// "psql: erreur : ..."). A failure in the middle of a script names its line and is not one of these.
bool failedBeforeRunning(const QString& errorOutput);
