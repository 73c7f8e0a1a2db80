#include "stepprocess.h"

#include "clientoutput.h"
#include "commandlines.h"
#include "platform.h"

#include <QProcessEnvironment>

void startStep(QProcess& process, const CommandLine& command, const StepSetup& setup) {
    if (!setup.inputFile.isEmpty())
        process.setStandardInputFile(setup.inputFile);
    if (!setup.outputFile.isEmpty())
        process.setStandardOutputFile(setup.outputFile, setup.outputMode);
    if (setup.postgresPassword) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), *setup.postgresPassword);
        environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QString::number(CLIENT_CONNECT_TIMEOUT));
        process.setProcessEnvironment(environment);
    }
    ClientOutput::attach(process);
    platform::startCommand(process, command);
}
