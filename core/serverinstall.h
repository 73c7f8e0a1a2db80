#pragma once

#include <QString>

// What the server installation writes to disk, kept free of the window.

// Copies a file, or a folder with everything in it, to target. A folder creates only its last path
// element (its parent must exist) and fails when target already exists; the first failure ends the
// copy, leaving the whole files copied (a file cut short is removed). reason, when given, then says why
// the failing step failed, in French (platform::fileErrorText): Qt's copy keeps no system error.
bool copyRecursively(const QString& source, const QString& target, QString* reason = nullptr);

// The 24 lines of the server's option file, each ended by a line feed, the two folders between double
// quotes as given.
QString myIniText(const QString& baseFolder, const QString& dataFolder);
