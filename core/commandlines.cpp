#include "commandlines.h"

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

// Server installation

CommandLine mysqldInstallCommand(const QString& mysqld, const QString& serviceName) {
    return CommandLine(mysqld).args({QStringLiteral("--install"), serviceName});
}
