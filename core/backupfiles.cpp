#include "backupfiles.h"

#include "constants.h"

QString backupName(const QString& prefix, const QString& timestamp) {
    return (prefix.isEmpty() ? BACKUP_PREFIX : prefix) + QLatin1Char('_') + timestamp;
}

QString backupFilePath(const QString& folder, const QString& prefix, const QString& timestamp,
                       const QString& extension) {
    return folder + QLatin1Char('/') + backupName(prefix, timestamp) + QLatin1Char('.') + extension;
}

QString photosTableStatements(const QStringList& databases) {
    QString statements;
    for (const QString& name : databases) {
        // A statement without a database name is invalid SQL that would make the restore fail.
        if (name != MAIN_DATABASE && !name.trimmed().isEmpty()) {
            statements += QStringLiteral("CREATE TABLE IF NOT EXISTS ") +
                          QString(PHOTOS_TABLE_DDL).replace(QStringLiteral("[DATABASE]"), name) +
                          QLatin1Char(';');
        }
    }
    return statements;
}
