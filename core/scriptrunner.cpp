#include "scriptrunner.h"

#include "appsettings.h"
#include "platform.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

ScriptRunner::ScriptRunner(const QString& database)
    : m_vendor(AppSettings::getVendor())
    , m_password(AppSettings::getPassword())
    , m_command(scriptCommandLine(m_vendor, AppSettings::getServer(), AppSettings::getPort(), m_password,
                                  database)) {}

bool ScriptRunner::isEmpty() const {
    return m_command.isEmpty();
}

CommandLine ScriptRunner::commandLine() const {
    return m_command;
}

void ScriptRunner::run(QProcess& process, const QString& scriptPath, bool waitForFinished) const {
    if (m_vendor == 1) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), m_password);
        process.setProcessEnvironment(environment);
    }
    process.setStandardInputFile(scriptPath);
    platform::startCommand(process, m_command);
    process.waitForStarted(-1);
    if (waitForFinished)
        process.waitForFinished(-1);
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
