#pragma once

#include <QString>
#include <QStringList>

// Names and command lines of a backup, kept free of the window so that tests reach them.

// "<prefix>_<stamp>"; an empty prefix gives BACKUP_PREFIX.
QString backupName(const QString& prefix, const QString& timestamp);
// folder + "/" + backup name + "." + extension
QString backupFilePath(const QString& folder, const QString& prefix, const QString& timestamp,
                       const QString& extension);
// "--ignore-table=<name>.photos" for each school-year database, separated by blanks.
QString photosIgnoreOptions(const QStringList& databases);
QString mysqlDumpCommandLine(const QString& server, int port, const QString& password,
                             const QStringList& databases, const QString& ignoreOptions);
// The password goes through PGPASSWORD: pg_dump takes none on its command line.
QString postgresDumpCommandLine(const QString& server, int port, const QString& database);
QString zipCommandLine(const QString& sevenZip, const QString& archivePath, const QString& dumpPath);
// Appended to the dump so that a restore leaves each school year with its photos table,
// an empty one when the dump left it out.
// Blank names get none.
QString photosTableStatements(const QStringList& databases);
