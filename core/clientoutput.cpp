#include "clientoutput.h"

#include "platform.h"

#include <QProcess>

ClientOutput::ClientOutput(QProcess& process)
    : QObject(&process)
    , m_process(process) {
    connect(&process, &QProcess::readyReadStandardOutput, this, &ClientOutput::dropOutput);
    connect(&process, &QProcess::readyReadStandardError, this, &ClientOutput::keepError);
}

void ClientOutput::attach(QProcess& process) {
    if (!process.findChild<ClientOutput*>(QString(), Qt::FindDirectChildrenOnly))
        new ClientOutput(process);
}

QString ClientOutput::errorText(const QProcess& process) {
    auto* output = process.findChild<ClientOutput*>(QString(), Qt::FindDirectChildrenOnly);
    if (!output)
        return QString();
    output->keepError();
    return platform::decodeClientOutput(output->m_error).trimmed();
}

void ClientOutput::dropOutput() {
    m_process.readAllStandardOutput();
}

void ClientOutput::keepError() {
    m_error += m_process.readAllStandardError();
    if (m_error.size() > KEPT_ERROR_BYTES)
        m_error.remove(0, m_error.size() - KEPT_ERROR_BYTES);
}
