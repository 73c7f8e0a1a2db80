/*
 * Attaches a helper object to a client process that discards standard output as it arrives and
 * keeps only the last KEPT_ERROR_BYTES of standard error. The helper is a child of the process, so
 * findChild finds it again and it is destroyed with the process. attach adds at most one per
 * process. errorText drains unread error output before decoding, and lastWords trims text to
 * BOX_LINES lines and BOX_CHARACTERS characters for a box.
 */
#include "clientoutput.h"

#include "platform.h"

#include <QProcess>
#include <QStringList>

ClientOutput::ClientOutput(QProcess& process)
    : QObject(&process)
    , m_process(process) {
    connect(&process, &QProcess::readyReadStandardOutput, this, &ClientOutput::dropOutput);
    connect(&process, &QProcess::readyReadStandardError, this, &ClientOutput::keepError);
}

void ClientOutput::attach(QProcess& process) {
    // Only direct children are searched, so a second attach on the same process does nothing.
    if (!process.findChild<ClientOutput*>(QString(), Qt::FindDirectChildrenOnly))
        new ClientOutput(process);
}

QString ClientOutput::errorText(const QProcess& process) {
    auto* output = process.findChild<ClientOutput*>(QString(), Qt::FindDirectChildrenOnly);
    if (!output)
        return QString();
    // Reads whatever arrived after the last readyReadStandardError, so words written just before
    // exit are included.
    output->keepError();
    return platform::decodeClientOutput(output->m_error).trimmed();
}

QString ClientOutput::lastWords(const QString& words) {
    QStringList lines = words.split(QLatin1Char('\n'));
    const bool tooManyLines = lines.size() > BOX_LINES;
    if (tooManyLines)
        lines = lines.mid(lines.size() - BOX_LINES);
    QString kept = lines.join(QLatin1Char('\n'));
    if (kept.size() <= BOX_CHARACTERS)
        return tooManyLines ? QStringLiteral("…\n") + kept : kept;

    // Whole lines read better; a partial first line goes unless it is the only one.
    const qsizetype cut = kept.size() - BOX_CHARACTERS;
    const bool atLineStart = kept.at(cut - 1) == QLatin1Char('\n');
    kept = kept.mid(cut);
    if (!atLineStart) {
        const qsizetype lineEnd = kept.indexOf(QLatin1Char('\n'));
        if (lineEnd < 0)
            return QStringLiteral("…") + kept;
        kept = kept.mid(lineEnd + 1);
    }
    return QStringLiteral("…\n") + kept;
}

void ClientOutput::dropOutput() {
    m_process.readAllStandardOutput();
}

void ClientOutput::keepError() {
    m_error += m_process.readAllStandardError();
    // Trims from the front so the tail survives; 70 KiB kept would lose its first 6 KiB.
    if (m_error.size() > KEPT_ERROR_BYTES)
        m_error.remove(0, m_error.size() - KEPT_ERROR_BYTES);
}
