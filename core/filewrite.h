#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

// Hands the next piece of a file's content; an empty piece ends it.
using NextPiece = std::function<QByteArray()>;

// Writes a file whole, in the pieces handed, replacing what it held. The file is unbuffered: a buffered
// QFile (and QFile::copy) keeps no reason for a write cut short under its buffer's size, as at a full
// disk ("Unknown error"). Empty when every piece reached the file; else why not (a full disk in French,
// else the system's words), and a file cut short is removed. extraMode: QIODevice::Text for the system's
// line ends.
QString writeWholeFile(const QString& path, const NextPiece& nextPiece,
                       QIODevice::OpenMode extraMode = QIODevice::NotOpen);
QString writeWholeFile(const QString& path, const QByteArray& content,
                       QIODevice::OpenMode extraMode = QIODevice::NotOpen);

// The file a path names once its links are followed, as Qt's own save follows them: saving there keeps a
// link a link. The path itself when it is no link; the target need not exist.
QString linkTarget(const QString& path);
