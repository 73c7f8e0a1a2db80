#pragma once

#include <QProcess>
#include <QString>

class CommandLine;
struct StepSetup;

// How a client that was waited for ended.
struct ClientResult {
    bool started = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    // Why it could not start, or the end of what it wrote on its standard error, trimmed.
    QString errorText;

    bool succeeded() const;
};

// Runs a client to its end on the calling thread: its files and environment, the start, then the wait,
// with its standard output dropped as it comes and the end of its standard error kept. The process's
// own signals (a step's slots) fire inside the waits, in Qt's order.
ClientResult runClient(QProcess& process, const CommandLine& command, const StepSetup& setup);
// The same on a process of its own, for runs that have no slots.
ClientResult runClient(const CommandLine& command, const StepSetup& setup);
