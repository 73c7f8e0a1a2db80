#include "stepprocess.h"

#include "clientoutput.h"
#include "commandlines.h"
#include "platform.h"

#include <QProcessEnvironment>

namespace {

// Seconds a PostgreSQL client waits for a server that accepts and never answers.
const QString POSTGRES_CONNECT_TIMEOUT = QStringLiteral("10");

} // namespace

void startStep(QProcess& process, const CommandLine& command, const StepSetup& setup) {
    if (!setup.inputFile.isEmpty())
        process.setStandardInputFile(setup.inputFile);
    if (!setup.outputFile.isEmpty())
        process.setStandardOutputFile(setup.outputFile, setup.outputMode);
    if (setup.postgresPassword) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), *setup.postgresPassword);
        environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), POSTGRES_CONNECT_TIMEOUT);
        process.setProcessEnvironment(environment);
    }
    ClientOutput::attach(process);
    platform::startCommand(process, command);
}
