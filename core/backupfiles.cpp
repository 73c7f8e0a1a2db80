/*
 * Builds backup file names and the SQL text a backup appends to its dump. backupFilePath joins
 * folder, backupName and extension with '/' and '.', and backupName falls back to BACKUP_PREFIX
 * when the prefix is empty. photosTableStatements makes one CREATE TABLE IF NOT EXISTS statement
 * per school-year name, quoting each name through mysqlDatabaseName.
 */
#include "backupfiles.h"

#include "constants.h"

#include <QRegularExpression>

QString backupName(const QString& prefix, const QString& timestamp) {
    return (prefix.isEmpty() ? BACKUP_PREFIX : prefix) + QLatin1Char('_') + timestamp;
}

QString backupFilePath(const QString& folder, const QString& prefix, const QString& timestamp,
                       const QString& extension) {
    return folder + QLatin1Char('/') + backupName(prefix, timestamp) + QLatin1Char('.') + extension;
}

QString mysqlDatabaseName(const QString& name) {
    // A name stays unquoted only if it is letters, digits, _, $ or characters U+0080 to U+FFFF,
    // and not all digits. "veldin" stays as is, "2024" becomes `2024`, and a`b becomes `a``b`. An
    // empty name matches plain and is returned empty, which is why callers skip blank names.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_$\\x{80}-\\x{ffff}]*$"));
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    if (plain.match(name).hasMatch() && !digitsOnly.match(name).hasMatch())
        return name;
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) +
           QLatin1Char('`');
}

QString photosTableStatements(const QStringList& databases) {
    QString statements;
    for (const QString& name : databases) {
        // A statement without a database name is invalid SQL that would make the restore fail.
        if (name != MAIN_DATABASE && !name.trimmed().isEmpty()) {
            // Every [DATABASE] in the DDL is replaced. Statements are joined only by their ';',
            // and MAIN_DATABASE never gets one.
            statements +=
                QStringLiteral("CREATE TABLE IF NOT EXISTS ") +
                QString(PHOTOS_TABLE_DDL).replace(QStringLiteral("[DATABASE]"), mysqlDatabaseName(name)) +
                QLatin1Char(';');
        }
    }
    return statements;
}
