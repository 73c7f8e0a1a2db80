#pragma once

#include <QString>
#include <QStringList>

// The names of a backup's files, shared by the backup and the restore, and what the backup appends
// to its dump.

// "<prefix>_<stamp>"; an empty prefix gives BACKUP_PREFIX.
QString backupName(const QString& prefix, const QString& timestamp);
// folder + "/" + backup name + "." + extension
QString backupFilePath(const QString& folder, const QString& prefix, const QString& timestamp,
                       const QString& extension);
// The name as a MySQL statement may hold it: as it is when it needs no quoting, else between backticks.
QString mysqlDatabaseName(const QString& name);
// Appended to the dump so that a restore leaves each school year with its photos table,
// an empty one when the dump left it out. Blank names get none.
QString photosTableStatements(const QStringList& databases);
