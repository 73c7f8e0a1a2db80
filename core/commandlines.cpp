#include "commandlines.h"

#include "constants.h"
#include "platform.h"

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

CommandLine::CommandLine(const QString& program)
    : m_program(program) {}

CommandLine& CommandLine::arg(const QString& value) {
    m_arguments << value;
    m_shown << value;
    return *this;
}

CommandLine& CommandLine::args(const QStringList& values) {
    for (const QString& value : values)
        arg(value);
    return *this;
}

CommandLine& CommandLine::quotedArg(const QString& value, const QString& prefix) {
    m_arguments << prefix + value;
    m_shown << prefix + quoted(value);
    return *this;
}

QString CommandLine::program() const {
    return m_program;
}

QStringList CommandLine::arguments() const {
    return m_arguments;
}

QString CommandLine::text() const {
    if (m_program.isEmpty())
        return QString();
    QStringList items{quoted(m_program)};
    items << m_shown;
    return items.join(QLatin1Char(' '));
}

bool CommandLine::isEmpty() const {
    return m_program.isEmpty();
}

// Script runs.

CommandLine scriptCommandLine(int vendor, const QString& server, int port, const QString& password,
                              const QString& database) {
    const bool withDatabase = !database.trimmed().isEmpty();
    switch (vendor) {
    case 0: {
        CommandLine command(platform::executableName(QStringLiteral("mysql")));
        command.args({QStringLiteral("--default-character-set=utf8"), QStringLiteral("-u"), ROOT_USER,
                      QStringLiteral("-p") + password, QStringLiteral("-h"), server, QStringLiteral("-P"),
                      QString::number(port)});
        if (withDatabase)
            command.arg(QStringLiteral("--database=") + database);
        return command;
    }
    case 1: {
        CommandLine command(PSQL_PATH);
        command.args({QStringLiteral("-U"), POSTGRES_USER, QStringLiteral("-h"), server, QStringLiteral("-p"),
                      QString::number(port)});
        if (withDatabase)
            command.args({QStringLiteral("-d"), database});
        // Without it psql goes on after a failed statement and ends with 0.
        command.args({QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")});
        return command;
    }
    default:
        return CommandLine();
    }
}
