#pragma once

#include "scratchfile.h"

#include <QString>

#include <functional>

class QSettings;

// Makes the changes and writes the file of settings at once, checked, so that it never ends up cut short
// or other than it was: Qt 6.4 puts a settings file cut short by a full disk in place and reports no
// error, and status() keeps the first error an object met (a file it could not parse).
// The file as it is on the disk now is copied into a private temporary folder, where Qt makes the changes
// as it would in the file (so another program's change made before, and keys Qt reads in its own way,
// come out as Qt's own save gives them) and the copy is judged: whole, holding each change, without the
// keys removed. Its bytes then take the file's place through a ScratchFile, with the file's mode and
// owner; Qt writes nothing in the file's folder. A link is followed and stays a link; a folder, a link
// loop, a read-only file or a file that cannot be opened for writing is left as it is. Empty when the file
// holds the changes, else why not, in French (a part of a sentence); on failure the file is as it was.
// The object is given no value: it reads the file again once saved.
QString writeSettingsFile(QSettings& settings, const std::function<void(QSettings&)>& changes,
                          NewFileMode newFileMode = NewFileMode::Default);
