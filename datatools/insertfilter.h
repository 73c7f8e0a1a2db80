#pragma once

#include <QString>
#include <QStringList>

// The script to import from an exported one: the INSERT INTO statements of the given tables (names
// compared without regard to case) rewritten to INSERT IGNORE INTO, the INSERT INTO statements of
// other tables dropped, every other statement kept; each ended by ";\n".
QString filterInsertStatements(const QString& sql, const QStringList& tables);
