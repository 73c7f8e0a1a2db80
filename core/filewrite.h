#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Writes all of data to a file opened with QIODevice::Unbuffered. A buffered QFile (and QFile::copy) keeps
// no reason for a write cut short, as at a full disk ("Unknown error"); unbuffered, the write after the
// short one fails with the system's reason. False when a write failed.
bool writeWhole(QFile& file, const QByteArray& data);

// Why a write to the file failed: a full disk in French, else the system's words.
QString writeFailureReason(const QFile& file);
