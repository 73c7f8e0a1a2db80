#include "clientfailure.h"

#include <QRegularExpression>

bool failedBeforeRunning(const QString& errorOutput) {
    // mysql writes "ERROR n (state) at line m: ..." for a statement, and psql "psql:<stdin>:m: ..."; a
    // message without a line comes from the connection, in whatever language psql speaks.
    static const QRegularExpression refused(QStringLiteral("^(ERROR \\d+ \\([^)]*\\): |psql: )"));
    return refused.match(errorOutput).hasMatch();
}
