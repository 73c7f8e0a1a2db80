#include "commandlines.h"

#include "appsettings.h"
#include "constants.h"
#include "platform.h"

namespace {

// The clients' own limit (16 MiB) refuses a larger row, such as a photo; the server keeps its own.
const QString MAX_PACKET_OPTION = QStringLiteral("--max-allowed-packet=1G");

// Without it the client waits for good on a server that takes the connection and never answers.
const QString CONNECT_TIMEOUT_OPTION = QStringLiteral("--connect-timeout=%1").arg(CLIENT_CONNECT_TIMEOUT);
const QString END_OF_OPTIONS = QStringLiteral("--");

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A bare -p makes the client ask for the password: on the terminal, or from the script on its input.
void addMySqlPassword(CommandLine& command, const QString& password) {
    if (password.isEmpty())
        command.argShownAs(QStringLiteral("--password="), QStringLiteral("-p"));
    else
        command.arg(QStringLiteral("-p") + password);
}

// libpq takes a database name holding "=", or one that starts like a URI, for connection settings
// (host, user ...); such a name goes as the quoted value of dbname.
QString postgresDatabase(const QString& name) {
    if (!name.contains(QLatin1Char('=')) && !name.startsWith(QLatin1String("postgresql://")) &&
        !name.startsWith(QLatin1String("postgres://")))
        return name;
    QString value = name;
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QStringLiteral("dbname='") + value + QLatin1Char('\'');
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

CommandLine& CommandLine::shownOnly(const QString& value) {
    m_shown << value;
    return *this;
}

CommandLine& CommandLine::passedOnly(const QString& value) {
    m_arguments << value;
    return *this;
}

CommandLine& CommandLine::passedOnly(const QStringList& values) {
    m_arguments << values;
    return *this;
}

CommandLine& CommandLine::argShownAs(const QString& passed, const QString& shown) {
    m_arguments << passed;
    m_shown << shown;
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

QStringList photosIgnoreOptions(const QStringList& databases) {
    QStringList options;
    for (const QString& name : databases) {
        if (!name.isEmpty() && name != MAIN_DATABASE)
            options << QStringLiteral("--ignore-table=") + name + QStringLiteral(".photos");
    }
    return options;
}

CommandLine mysqlDumpCommandLine(const QString& server, int port, const QString& password,
                                 const QStringList& databases, const QStringList& ignoreOptions) {
    CommandLine command(platform::executableName(QStringLiteral("mysqldump")));
    command.args({QStringLiteral("-u"), ROOT_USER});
    addMySqlPassword(command, password);
    command.args({QStringLiteral("-h"), server, QStringLiteral("-P"), QString::number(port),
                  MAX_PACKET_OPTION, QStringLiteral("--databases")});
    QStringList names;
    for (const QString& name : databases) {
        command.shownOnly(name);
        if (!name.trimmed().isEmpty())
            names << name;
    }
    command.args({QStringLiteral("--triggers"), QStringLiteral("--routines"),
                  QStringLiteral("--add-drop-database"), QStringLiteral("--add-drop-table")});
    return command.args(ignoreOptions).passedOnly(END_OF_OPTIONS).passedOnly(names);
}

CommandLine postgresDumpCommandLine(const QString& server, int port, const QString& database) {
    return CommandLine(platform::postgresClientPath(QStringLiteral("pg_dump")))
        .args({QStringLiteral("--username=") + POSTGRES_USER, QStringLiteral("--host=") + server,
               QStringLiteral("--port=") + QString::number(port)})
        .argShownAs(QStringLiteral("--dbname=") + postgresDatabase(database),
                    QStringLiteral("--dbname=") + database)
        .args({QStringLiteral("--blobs"), QStringLiteral("--create"), QStringLiteral("--clean"),
               QStringLiteral("--if-exists"), QStringLiteral("--column-inserts")});
}

CommandLine zipCommandLine(const QString& sevenZip, const QString& archivePath, const QString& dumpPath) {
    return CommandLine(sevenZip)
        .args({QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-p") + ARCHIVE_PASSWORD})
        .quotedArg(archivePath)
        .quotedArg(dumpPath)
        .arg(QStringLiteral("-m9=LZMA2"));
}

CommandLine unzipCommandLine(const QString& sevenZip, const QString& archive, const QString& folder) {
    return CommandLine(sevenZip)
        .args({QStringLiteral("e"), QStringLiteral("-t7z"), QStringLiteral("-aoa"),
               QStringLiteral("-p") + ARCHIVE_PASSWORD})
        .quotedArg(archive)
        .quotedArg(folder, QStringLiteral("-o"));
}

CommandLine restoreCommandLine(int vendor, const QString& server, int port, const QString& password) {
    switch (vendor) {
    case VENDOR_MYSQL: {
        CommandLine command(platform::executableName(QStringLiteral("mysql")));
        command.passedOnly(CONNECT_TIMEOUT_OPTION).args({QStringLiteral("-u"), ROOT_USER});
        addMySqlPassword(command, password);
        return command.args(
            {QStringLiteral("-h"), server, QStringLiteral("-P"), QString::number(port), MAX_PACKET_OPTION});
    }
    case VENDOR_POSTGRESQL:
        // The dump drops and creates its databases, which needs a session in another one; a failing
        // statement stops the run so that the failure is reported.
        return CommandLine(PSQL_PATH).args({QStringLiteral("-U"), POSTGRES_USER, QStringLiteral("-h"), server,
                                            QStringLiteral("-p"), QString::number(port), QStringLiteral("-d"),
                                            QStringLiteral("postgres"), QStringLiteral("-v"),
                                            QStringLiteral("ON_ERROR_STOP=1")});
    default:
        return CommandLine();
    }
}

// Script runs.

CommandLine scriptCommandLine(int vendor, const QString& server, int port, const QString& password,
                              const QString& database, const QString& characterSet) {
    const bool withDatabase = !database.trimmed().isEmpty();
    switch (vendor) {
    case VENDOR_MYSQL: {
        CommandLine command(platform::executableName(QStringLiteral("mysql")));
        command.passedOnly(CONNECT_TIMEOUT_OPTION)
            .args(
                {QStringLiteral("--default-character-set=") + characterSet, QStringLiteral("-u"), ROOT_USER});
        addMySqlPassword(command, password);
        command.args({QStringLiteral("-h"), server, QStringLiteral("-P"), QString::number(port)});
        if (withDatabase)
            command.arg(QStringLiteral("--database=") + database);
        return command;
    }
    case VENDOR_POSTGRESQL: {
        CommandLine command(PSQL_PATH);
        command.args({QStringLiteral("-U"), POSTGRES_USER, QStringLiteral("-h"), server, QStringLiteral("-p"),
                      QString::number(port)});
        if (withDatabase)
            command.arg(QStringLiteral("-d")).argShownAs(postgresDatabase(database), database);
        // Without it psql goes on after a failed statement and ends with 0.
        command.args({QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")});
        return command;
    }
    default:
        return CommandLine();
    }
}

// Base-data export and import

CommandLine dataDumpCommandLine(const QString& server, int port, const QString& password,
                                const QString& database, const QStringList& tables, const QString& where,
                                const QString& characterSet) {
    CommandLine command(platform::executableName(QStringLiteral("mysqldump")));
    command.args(
        {QStringLiteral("--default-character-set=") + characterSet, QStringLiteral("-u"), ROOT_USER});
    addMySqlPassword(command, password);
    command.args({QStringLiteral("-h"), server, QStringLiteral("-P"), QString::number(port),
                  QStringLiteral("--no-create-info"), QStringLiteral("--complete-insert"),
                  QStringLiteral("--skip-extended-insert"), QStringLiteral("--skip-triggers"),
                  QStringLiteral("--skip-add-locks"), QStringLiteral("--skip-comments")});
    // No SET NAMES of the exporting server's character set in the file: utf8mb4 would stop an import into
    // a MySQL 5.1 server; the importing client's own character set applies.
    command.passedOnly(QStringLiteral("--skip-set-charset"));
    if (!where.isEmpty())
        command.quotedArg(where, QStringLiteral("--where="));
    const QStringList names = QStringList{database} + tables;
    for (const QString& name : names)
        command.shownOnly(name);
    return command.passedOnly(END_OF_OPTIONS).passedOnly(names);
}

CommandLine importRunCommandLine(const QString& server, int port, const QString& password,
                                 const QString& database, const QString& characterSet) {
    // The script run's MySQL line, with the database always named. INSERT IGNORE makes a value cut to fit
    // its column a warning: the client prints each statement, then its warnings, on its standard output,
    // so that the import can say which table's values were changed.
    CommandLine command = scriptCommandLine(VENDOR_MYSQL, server, port, password, QString(), characterSet);
    return command.args({QStringLiteral("--database=") + database, QStringLiteral("--show-warnings"),
                         QStringLiteral("--verbose")});
}

// Server installation

CommandLine mysqldInstallCommand(const QString& mysqld, const QString& serviceName) {
    return CommandLine(mysqld).args({QStringLiteral("--install"), serviceName});
}
