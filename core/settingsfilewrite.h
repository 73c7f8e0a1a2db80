#pragma once

#include <QString>

#include <functional>

class QSettings;

// The mode a file of settings gets when the save creates it.
enum class NewFileMode { Default, OwnerOnly };

// Makes the changes and writes the file of settings at once, checked, so that it never ends up cut short
// or other than it was: Qt 6.4 puts a settings file cut short by a full disk in place and reports no
// error, and status() keeps the first error an object met (a file it could not parse).
// The file as it is on the disk now is copied beside it, Qt writes the changes into the copy as it would
// into the file (so another program's change made meanwhile, and keys Qt reads in its own way, stay as
// Qt's own save gives them), and the copy, once whole, takes the file's place with the file's mode and
// owner. A link is followed and stays a link; a folder, a read-only file or a file that cannot be opened
// is left as it is. Empty when the file holds the changes, else why not, in French (a part of a
// sentence); on failure the file is as it was. The object then reads the file again.
QString writeSettingsFile(QSettings& settings, const std::function<void(QSettings&)>& changes,
                          NewFileMode newFileMode = NewFileMode::Default);
