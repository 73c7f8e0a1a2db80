#include "stepprocess.h"

#include "commandlines.h"
#include "platform.h"

#include <QProcess>
#include <QProcessEnvironment>

QProcess* newStepProcess(QObject* window, const StepSlots& stepSlots) {
    auto* process = new QProcess(window);
    QObject::connect(process, SIGNAL(errorOccurred(QProcess::ProcessError)), window, stepSlots.error);
    QObject::connect(process, SIGNAL(readyRead()), window, stepSlots.readyRead);
    QObject::connect(process, SIGNAL(finished(int, QProcess::ExitStatus)), window, stepSlots.finished);
    QObject::connect(process, SIGNAL(started()), window, stepSlots.started);
    return process;
}

void startStep(QProcess& process, const CommandLine& command, const StepSetup& setup) {
    if (!setup.inputFile.isEmpty())
        process.setStandardInputFile(setup.inputFile);
    if (!setup.outputFile.isEmpty())
        process.setStandardOutputFile(setup.outputFile, setup.outputMode);
    if (setup.postgresPassword) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), *setup.postgresPassword);
        process.setProcessEnvironment(environment);
    }
    platform::startCommand(process, command);
}

QProcess* startStepProcess(QObject* window, const StepSlots& stepSlots, const CommandLine& command,
                           const StepSetup& setup) {
    QProcess* process = newStepProcess(window, stepSlots);
    startStep(*process, command, setup);
    return process;
}
