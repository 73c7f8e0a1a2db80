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

    QString program() const;
    QStringList arguments() const;
    QString text() const;
    bool isEmpty() const;

private:
    QString m_program;
    QStringList m_arguments;
    QStringList m_shown;
};

// Server installation
// "<mysqld>" --install <service name>: registers the server as a service.
CommandLine mysqldInstallCommand(const QString& mysqld, const QString& serviceName);
