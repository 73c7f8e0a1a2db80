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

// Base-data export and import

CommandLine dataDumpCommandLine(const QString& server, int port, const QString& password,
                                const QString& database, const QStringList& tables, const QString& where) {
    CommandLine command(platform::executableName(QStringLiteral("mysqldump")));
    command.args({QStringLiteral("--default-character-set=utf8"), QStringLiteral("-u"), ROOT_USER,
                  QStringLiteral("-p") + password, QStringLiteral("-h"), server, QStringLiteral("-P"),
                  QString::number(port), QStringLiteral("--no-create-info"),
                  QStringLiteral("--complete-insert"), QStringLiteral("--skip-extended-insert"),
                  QStringLiteral("--skip-triggers"), QStringLiteral("--skip-add-locks"),
                  QStringLiteral("--skip-comments")});
    if (!where.isEmpty())
        command.quotedArg(where, QStringLiteral("--where="));
    command.arg(database).args(tables);
    return command;
}

CommandLine importRunCommandLine(const QString& server, int port, const QString& password,
                                 const QString& database) {
    CommandLine command(platform::executableName(QStringLiteral("mysql")));
    command.args({QStringLiteral("--default-character-set=utf8"), QStringLiteral("-u"), ROOT_USER,
                  QStringLiteral("-p") + password, QStringLiteral("-h"), server, QStringLiteral("-P"),
                  QString::number(port), QStringLiteral("--database=") + database});
    return command;
}
