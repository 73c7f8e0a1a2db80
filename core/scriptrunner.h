#pragma once

#include "clientrunner.h"
#include "commandlines.h"

#include <QString>

class QProcess;

// One SQL script run on the configured server: the settings are read when it is made. The process
// belongs to the caller, whose own execute-step slots receive its signals and show its boxes.
class ScriptRunner {
public:
    explicit ScriptRunner(const QString& database);

    // An unknown vendor has no client: nothing to run.
    bool isEmpty() const;
    CommandLine commandLine() const;

    // The script is the client's standard input. Waits for the start, then, when asked, runs the client to
    // its end; the owner's slots run inside these waits.
    ClientResult run(QProcess& process, const QString& scriptPath, bool waitForFinished) const;

private:
    int m_vendor;
    QString m_password;
    CommandLine m_command;
};

// A file that could not be read or written, and the reason.
struct FileFailure {
    QString path;
    QString reason;
};

// Copies a script line by line with every "[DATABASE]" replaced by the database's name, each line ending
// in a single line feed. Byte for byte otherwise: a script in another encoding than UTF-8 reaches the
// client as it was written. False when either file cannot be opened or written; failure, when given,
// then says which and why, and no copy cut short is left.
bool writeScriptForDatabase(const QString& templatePath, const QString& scriptPath, const QString& database,
                            FileFailure* failure = nullptr);
