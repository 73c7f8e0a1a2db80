#pragma once

#include <QProcess>
#include <QString>

#include <memory>

class QTemporaryDir;
class QWidget;
struct FileFailure;

// The boxes several operations share when their scratch folder or their enciphered input fails them.

// A temporary folder for the operation, or nothing once a critical box has said why.
std::unique_ptr<QTemporaryDir> temporaryFolderOrBox(QWidget* parent, const QString& title);

// Deciphers source into target (CRYPTO_PASSPHRASE); on failure a debug line, a critical box with the
// given title, and false. The box says why: source cannot be read, target's folder cannot be written
// (the folder and the reason), or the file is not ours or is damaged (damagedText).
bool decryptOrBox(QWidget* parent, const QString& source, const QString& target, const QString& title,
                  const QString& damagedText);

// The damaged text of that box for a patch file; name is shown as given.
QString undecryptablePatchText(const QString& name);

// The script for one database that could not be written (writeScriptForDatabase): a debug line and a
// critical box naming the file and why.
void unpreparedScriptBox(QWidget* parent, const FileFailure& failure);

// A script run's client that could not start or crashed: the debug lines and the critical box that the
// window and the multi-database dialog both give.
void scriptProcessErrorBox(QWidget* parent, const QProcess& process, QProcess::ProcessError error);

// What a failed client wrote on its standard error, or that it wrote nothing: the words its box gives.
QString clientWords(const QProcess& process);
// A failed client's words as its box gives them: their end only, so that the box fits on the screen;
// when they were cut, the whole goes to the debug output.
QString clientWords(const QString& words);

// The box's text for a settings store that could not be saved: the words of the settings dialog, then on
// a line of its own the file and why (changeSettingsNow).
QString unsavedSettingsText(const QString& storePath, const QString& cause);

// Why a client was not started: the server takes the connection and says nothing.
QString silentServerText(const QString& server, int port);

// A dialog that lists the server's databases and could not: says which server and why; the dialog goes
// on without the server's names.
void unlistedDatabasesBox(QWidget* parent, const QString& title, const QString& server, int port,
                          const QString& reason);
