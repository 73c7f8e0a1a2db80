#pragma once

#include "commandlines.h"

#include <QString>

class QProcess;

// One SQL script run on the configured server: the settings are read when it is made. The caller makes
// the process, ties its signals to its own slots and shows its own boxes.
class ScriptRunner {
public:
    explicit ScriptRunner(const QString& database);

    // An unknown vendor has no client: nothing to run.
    bool isEmpty() const;
    CommandLine commandLine() const;

    // The script is the client's standard input. Waits for the start, then for the end when asked; the
    // process's slots run inside these waits.
    void run(QProcess& process, const QString& scriptPath, bool waitForFinished) const;

private:
    int m_vendor;
    QString m_password;
    CommandLine m_command;
};

// Copies a script line by line with every "[DATABASE]" replaced by the database's name, each line ending
// in a single line feed. False when either file cannot be opened.
bool writeScriptForDatabase(const QString& templatePath, const QString& scriptPath, const QString& database);
