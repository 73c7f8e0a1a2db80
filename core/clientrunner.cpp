/*
 * Runs a client to its end through startStep and reports how it ended. A process that cannot start
 * returns its error string with started false. Otherwise the wait has no time limit, and whatever
 * ClientOutput kept of standard error becomes errorText. succeeded requires a start, a normal exit
 * and exit code 0.
 */
#include "clientrunner.h"

#include "clientoutput.h"
#include "commandlines.h"
#include "stepprocess.h"

bool ClientResult::succeeded() const {
    return started && exitStatus == QProcess::NormalExit && exitCode == 0;
}

ClientResult runClient(QProcess& process, const CommandLine& command, const StepSetup& setup) {
    startStep(process, command, setup);
    ClientResult result;
    result.started = process.waitForStarted(-1);
    if (!result.started) {
        result.errorText = process.errorString();
        return result;
    }
    process.waitForFinished(-1);
    result.exitStatus = process.exitStatus();
    result.exitCode = process.exitCode();
    result.errorText = ClientOutput::errorText(process);
    return result;
}

ClientResult runClient(const CommandLine& command, const StepSetup& setup) {
    QProcess process;
    return runClient(process, command, setup);
}
