#include "scriptrunner.h"

#include "appsettings.h"
#include "constants.h"
#include "dbhelpers.h"
#include "filewrite.h"
#include "logger.h"
#include "stepprocess.h"

#include <QFile>
#include <QProcess>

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

ClientResult ScriptRunner::run(QProcess& process, const QString& scriptPath, bool waitForFinished) const {
    debugLine(QStringLiteral("File name = ") + scriptPath);
    StepSetup setup;
    setup.inputFile = scriptPath;
    if (m_vendor == VENDOR_POSTGRESQL)
        setup.postgresPassword = m_password;
    if (waitForFinished)
        return runClient(process, m_command, setup);
    startStep(process, m_command, setup);
    ClientResult result;
    result.started = process.waitForStarted(-1);
    return result;
}

namespace {

bool failed(FileFailure* failure, const QFile& file, const QString& reason) {
    if (failure)
        *failure = FileFailure{file.fileName(), reason};
    return false;
}

} // namespace

bool writeScriptForDatabase(const QString& templatePath, const QString& scriptPath, const QString& database,
                            FileFailure* failure) {
    QFile input(templatePath);
    if (!input.open(QIODevice::ReadOnly))
        return failed(failure, input, input.errorString());
    QFile output(scriptPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return failed(failure, output, output.errorString());

    const QByteArray placeholder = QByteArrayLiteral("[DATABASE]");
    const QByteArray name = database.toUtf8();
    // Written in blocks: unbuffered, a write cut short keeps its reason (writeWhole).
    const qsizetype blockSize = 64 * 1024;
    QByteArray block;
    while (!input.atEnd()) {
        QByteArray line = input.readLine();
        if (line.endsWith('\n'))
            line.chop(line.endsWith("\r\n") ? 2 : 1);
        line.replace(placeholder, name);
        block += line + '\n';
        if (block.size() >= blockSize || input.atEnd()) {
            if (!writeWhole(output, block))
                return failed(failure, output, writeFailureReason(output));
            block.clear();
        }
    }
    return true;
}
