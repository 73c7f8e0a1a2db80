#pragma once

#include <QString>
#include <QStringList>

// A child program and its arguments, kept as a list so that a value holding a blank or a quote reaches
// the program as one argument. text() is the line the debug output shows: the program between double
// quotes, then each item after one blank, values as they are; an item made with quotedArg() shows its
// value between double quotes.
class CommandLine {
public:
    CommandLine() = default;
    explicit CommandLine(const QString& program);

    // "-p" + password: passed as one argument, shown as written.
    CommandLine& arg(const QString& value);
    CommandLine& args(const QStringList& values);
    // prefix + value as one argument, shown as prefix"value" (paths of 7-Zip).
    CommandLine& quotedArg(const QString& value, const QString& prefix = QString());
    // Shown in the line but not passed: a blank database name of the settings, which the line has
    // always carried and the program never received; a name shown where the line has always had it and
    // passed after the options.
    CommandLine& shownOnly(const QString& value);
    // Passed but not shown: what the line has never carried (a connect timeout, the end of the options).
    CommandLine& passedOnly(const QString& value);
    CommandLine& passedOnly(const QStringList& values);
    // Passed as one text, shown as another (a blank password, passed as "--password=", shown as "-p").
    CommandLine& argShownAs(const QString& passed, const QString& shown);

    QString program() const;
    QStringList arguments() const;
    QString text() const;
    bool isEmpty() const;

private:
    QString m_program;
    QStringList m_arguments;
    QStringList m_shown;
};

// Names from the settings or the server never reach a client as options: mysqldump gets them after
// "--", the MySQL client inside "--database=", psql and pg_dump as the value of -d and --dbname (as
// dbname='...' when libpq would read the name as connection settings). The MySQL client gives up on a
// server that does not answer within its connect timeout; mysqldump has no such option. A blank
// password goes as "--password=": a bare -p makes the client ask for one. The debug lines show none
// of this: they keep -p, the names in their place, and leave out the timeout and the "--".

// Seconds a client waits for a server that takes the connection and never answers: mysql's
// --connect-timeout, PostgreSQL's PGCONNECT_TIMEOUT, and the check made before mysqldump, which has none.
constexpr int CLIENT_CONNECT_TIMEOUT = 10;

// Backup chain: the dump and the packing of the dump.

// "--ignore-table=<name>.photos" for each school-year database (not blank, not "veldin").
QStringList photosIgnoreOptions(const QStringList& databases);
CommandLine mysqlDumpCommandLine(const QString& server, int port, const QString& password,
                                 const QStringList& databases, const QStringList& ignoreOptions);
// The password goes through PGPASSWORD: pg_dump takes none on its command line.
CommandLine postgresDumpCommandLine(const QString& server, int port, const QString& database);
CommandLine zipCommandLine(const QString& sevenZip, const QString& archivePath, const QString& dumpPath);

// Restore chain: the unpacking and the client the dump is fed to.

CommandLine unzipCommandLine(const QString& sevenZip, const QString& archive, const QString& folder);
// Empty for a vendor other than MySQL and PostgreSQL; psql takes its password from PGPASSWORD.
CommandLine restoreCommandLine(int vendor, const QString& server, int port, const QString& password);

// Script runs: the vendor's client reads the script from its standard input. MySQL (0) or PostgreSQL
// (1), whose client takes its password from PGPASSWORD and stops at the first failing statement;
// empty for any other vendor. A database trimmed to nothing is left off. characterSet is the MySQL
// client's (clientCharacterSet() of dbhelpers).
CommandLine scriptCommandLine(int vendor, const QString& server, int port, const QString& password,
                              const QString& database, const QString& characterSet);

// Base-data export and import

// mysqldump of the tables' rows only, one complete INSERT per row; a non-empty where goes in
// --where="...".
CommandLine dataDumpCommandLine(const QString& server, int port, const QString& password,
                                const QString& database, const QStringList& tables, const QString& where,
                                const QString& characterSet);
// The client reading an import script on its standard input, echoing each statement and its warnings.
CommandLine importRunCommandLine(const QString& server, int port, const QString& password,
                                 const QString& database, const QString& characterSet);

// Server installation
// "<mysqld>" --install <service name>: registers the server as a service.
CommandLine mysqldInstallCommand(const QString& mysqld, const QString& serviceName);
