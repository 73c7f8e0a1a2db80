#pragma once

#include <QIODevice>
#include <QString>

#include <optional>

class CommandLine;
class QObject;
class QProcess;

// The four slots of a chain's step, as SLOT() signatures.
struct StepSlots {
    const char* error;
    const char* readyRead;
    const char* finished;
    const char* started;
};

// What a step's process gets besides its command line.
struct StepSetup {
    QString inputFile;
    QString outputFile;
    QIODevice::OpenMode outputMode = QIODevice::Truncate;
    // The PostgreSQL clients read their password from the environment only.
    std::optional<QString> postgresPassword;
};

// A new process owned by the window, its errorOccurred, readyRead, finished and started signals
// connected to the step's slots in that order. It lives as long as the window.
QProcess* newStepProcess(QObject* window, const StepSlots& stepSlots);

// Gives the process its files and environment and starts it read-write, the arguments as a list.
void startStep(QProcess& process, const CommandLine& command, const StepSetup& setup = StepSetup());

// Both of the above: the usual way a step begins.
QProcess* startStepProcess(QObject* window, const StepSlots& stepSlots, const CommandLine& command,
                           const StepSetup& setup = StepSetup());
