#include "scriptrunner.h"

#include "appsettings.h"
#include "constants.h"
#include "dbhelpers.h"
#include "logger.h"
#include "stepprocess.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>

ScriptRunner::ScriptRunner(const QString& database)
    : m_vendor(AppSettings::getVendor())
    , m_password(AppSettings::getPassword())
    , m_command(scriptCommandLine(m_vendor, AppSettings::getServer(), AppSettings::getPort(), m_password,
                                  database,
                                  clientCharacterSet(m_vendor, AppSettings::getServer(),
                                                     AppSettings::getPort(), ROOT_USER, m_password))) {}

bool ScriptRunner::isEmpty() const {
    return m_command.isEmpty();
}

CommandLine ScriptRunner::commandLine() const {
    return m_command;
}

void ScriptRunner::run(QProcess& process, const QString& scriptPath, bool waitForFinished) const {
    debugLine(QStringLiteral("File name = ") + scriptPath);
    StepSetup setup;
    setup.inputFile = scriptPath;
    if (m_vendor == VENDOR_POSTGRESQL)
        setup.postgresPassword = m_password;
    startStep(process, m_command, setup);
    process.waitForStarted(-1);
    if (waitForFinished)
        process.waitForFinished(-1);
}

QProcess* newExecuteProcess(QObject* owner) {
    return newStepProcess(
        owner, {SLOT(executeProcessError(QProcess::ProcessError)), SLOT(updateExecuteOutputFile()),
                SLOT(executeProcessFinished(int, QProcess::ExitStatus)), SLOT(executeProcessStarted())});
}

bool writeScriptForDatabase(const QString& templatePath, const QString& scriptPath, const QString& database) {
    QFile input(templatePath);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    QFile output(scriptPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;

    QTextStream in(&input);
    QTextStream out(&output);
    while (!in.atEnd())
        out << in.readLine().replace(QStringLiteral("[DATABASE]"), database) << Qt::endl;
    return true;
}
