#pragma once

#include <QIODevice>
#include <QObject>
#include <QProcess>
#include <QString>

#include <optional>

class CommandLine;

// The four slots of a step: what a chain's window (or a dialog running scripts) does when the step's
// process errs, has output, ends and starts.
template <typename Receiver> struct StepSlots {
    void (Receiver::*error)(QProcess::ProcessError);
    void (Receiver::*readyRead)();
    void (Receiver::*finished)(int, QProcess::ExitStatus);
    void (Receiver::*started)();
};

// What a step's process gets besides its command line.
struct StepSetup {
    QString inputFile;
    QString outputFile;
    QIODevice::OpenMode outputMode = QIODevice::Truncate;
    // The PostgreSQL clients read their password from the environment only.
    std::optional<QString> postgresPassword;
};

// The owner's current process becomes a new one, its errorOccurred, readyRead, finished and started
// signals tied to the step's slots in that order. It is stored before anything starts it: a start that
// fails inside the start call (as on Windows) reports to slots that read the current process. The one
// before is released once the signal being handled, if any, is done.
template <typename Receiver>
QProcess& renewStepProcess(QProcess*& current, Receiver* receiver, const StepSlots<Receiver>& step) {
    if (current)
        current->deleteLater();
    current = new QProcess(receiver);
    QObject::connect(current, &QProcess::errorOccurred, receiver, step.error);
    QObject::connect(current, &QProcess::readyRead, receiver, step.readyRead);
    QObject::connect(current, &QProcess::finished, receiver, step.finished);
    QObject::connect(current, &QProcess::started, receiver, step.started);
    return *current;
}

// Gives the process its files and environment, keeps its standard error's end (ClientOutput) and starts
// it read-write, the arguments as a list.
void startStep(QProcess& process, const CommandLine& command, const StepSetup& setup = StepSetup());
