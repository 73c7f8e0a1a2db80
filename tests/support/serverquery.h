#pragma once

#include <QString>

// Runs SQL with the real client on the test server of the vendor (0 MariaDB, 1 PostgreSQL): its output,
// one line per row, fields separated by tabs (MariaDB) or "|" (PostgreSQL). A failure fails nothing
// here; the caller checks the output.
QString serverQuery(int vendor, const QString& sql, const QString& database = QString());
