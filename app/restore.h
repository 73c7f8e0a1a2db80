#pragma once

#include <QString>

// The command lines of the restore chain, as its debug output shows them.
QString unzipCommandLine(const QString& sevenZip, const QString& archive, const QString& folder);
// Empty for a vendor other than MySQL (0) and PostgreSQL (1).
QString restoreCommandLine(int vendor, const QString& server, int port, const QString& password);
