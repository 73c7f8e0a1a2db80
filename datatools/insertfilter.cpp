#include "insertfilter.h"

#include <QRegularExpression>
#include <QStringView>

namespace {

void appendFiltered(QStringView statement, const QStringList& tables, QString* result) {
    static const QRegularExpression tablePattern(QStringLiteral("^INSERT\\s+INTO\\s+`?([A-Za-z0-9_]+)`?"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression headPattern(QStringLiteral("^INSERT\\s+INTO\\s+"),
                                                QRegularExpression::CaseInsensitiveOption);

    statement = statement.trimmed();
    if (statement.endsWith(QLatin1Char(';')))
        statement = statement.chopped(1).trimmed();
    if (statement.isEmpty())
        return;

    const QRegularExpressionMatch table = tablePattern.match(statement);
    if (!table.hasMatch()) {
        result->append(statement);
    } else if (tables.contains(table.capturedView(1), Qt::CaseInsensitive)) {
        const QRegularExpressionMatch head = headPattern.match(statement);
        result->append(QLatin1String("INSERT IGNORE INTO "));
        result->append(statement.mid(head.capturedLength(0)));
    } else {
        return;
    }
    result->append(QLatin1String(";\n"));
}

} // namespace

// Statements are cut where a semicolon stands outside apostrophes and double quotes; a backslash
// inside a quote escapes the next character. Each statement is treated as soon as it is cut, as a
// view of the script, so the script is never copied statement by statement.
QString filterInsertStatements(const QString& sql, const QStringList& tables) {
    QString result;
    // Room for the whole script and the longer heads; pages never written cost nothing.
    result.reserve(sql.size() + sql.size() / 16);
    const QStringView script(sql);
    const qsizetype size = script.size();
    qsizetype start = 0;
    bool inQuote = false;
    QChar quote;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = script[i];
        if (inQuote) {
            if (c == QLatin1Char('\\') && i + 1 < size) {
                i += 2;
                continue;
            }
            if (c == quote)
                inQuote = false;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            inQuote = true;
            quote = c;
        } else if (c == QLatin1Char(';')) {
            appendFiltered(script.mid(start, i + 1 - start), tables, &result);
            start = i + 1;
        }
        ++i;
    }
    if (start < size)
        appendFiltered(script.mid(start), tables, &result);
    return result;
}
