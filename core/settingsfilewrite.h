#pragma once

#include <QString>

#include <functional>

class QSettings;

// Makes the changes and writes the file of settings at once, so that it never ends up cut short: Qt 6.4
// puts a settings file cut short by a full disk in place and reports no error, and status() keeps the
// first error an object met (a file it could not parse), so neither tells whether a write went through.
// The file's own values with the changes are first written by Qt to a scratch copy beside it, which
// prepare (when given) may close to others before; the copy must reach the disk whole. Then Qt writes
// the file, and what is on the disk must be that copy byte for byte; when it is not, the copy takes the
// file's place, unless the file may not be written. Keys the program does not know stay as they were.
// Empty when the file holds the changes, else why not, in French (a part of a sentence). On failure the
// file is as it was, and so are the values of settings: none of the refused ones is written later.
QString writeSettingsFile(QSettings& settings, const std::function<void(QSettings&)>& changes,
                          const std::function<void(const QString&)>& prepare = {});
