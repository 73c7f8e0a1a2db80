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

bool failed(FileFailure* failure, const QString& path, const QString& reason) {
    if (failure)
        *failure = FileFailure{path, reason};
    return false;
}

} // namespace

bool writeScriptForDatabase(const QString& templatePath, const QString& scriptPath, const QString& database,
                            FileFailure* failure) {
    QFile input(templatePath);
    if (!input.open(QIODevice::ReadOnly))
        return failed(failure, templatePath, input.errorString());

    const QByteArray placeholder = QByteArrayLiteral("[DATABASE]");
    const QByteArray name = database.toUtf8();
    // In blocks, so that a large script is never held whole.
    const qsizetype blockSize = 64 * 1024;
    const QString reason = writeWholeFile(scriptPath, [&] {
        QByteArray block;
        while (block.size() < blockSize && !input.atEnd()) {
            QByteArray line = input.readLine();
            if (line.endsWith('\n'))
                line.chop(line.endsWith("\r\n") ? 2 : 1);
            line.replace(placeholder, name);
            block += line + '\n';
        }
        return block;
    });
    if (!reason.isEmpty())
        return failed(failure, scriptPath, reason);
    return true;
}
