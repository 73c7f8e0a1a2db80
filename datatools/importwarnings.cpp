#include "importwarnings.h"

#include "platform.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// What the client writes before and after each statement it echoes.
const QByteArray ECHO_RULE = QByteArrayLiteral("--------------");
const QByteArray WARNING_HEAD = QByteArrayLiteral("Warning (Code ");

constexpr int DUPLICATE_KEY = 1062;
// A NULL into a NOT NULL column (stored as an empty text or a zero), out of range, data truncated,
// incorrect value (a date or number the server adjusted), incorrect string value (a character the
// column's set lacks), data too long: the value stored is not the value sent.
constexpr int CHANGED_VALUE_CODES[] = {1048, 1264, 1265, 1292, 1366, 1406};

QString statementTable(const QString& statement) {
    static const QRegularExpression head(
        QStringLiteral("^INSERT\\s+(?:IGNORE\\s+)?INTO\\s*`?([A-Za-z0-9_]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return head.match(statement).captured(1);
}

// The column is the message's last quoted name ('x', or `db`.`table`.`x` on MariaDB), in whatever
// language the server speaks: only " at row N" or the rest of the sentence follows it. A message that
// ends on a quote ends on the value, and names no column ("Truncated incorrect DOUBLE value: 'abc'").
QString lastQuotedName(const QString& message) {
    const QString text = message.trimmed();
    const qsizetype close = qMax(text.lastIndexOf(QLatin1Char('\'')), text.lastIndexOf(QLatin1Char('`')));
    if (close <= 0 || close == text.size() - 1)
        return QString();
    const qsizetype open = text.lastIndexOf(text.at(close), close - 1);
    return open < 0 ? QString() : text.mid(open + 1, close - open - 1);
}

} // namespace

void ImportWarnings::Changes::addColumn(const QString& column) {
    if (columns.contains(column))
        return;
    if (columns.size() < NAMED_COLUMNS)
        columns << column;
    else
        moreColumns = true;
}

void ImportWarnings::read(const QByteArray& output) {
    qsizetype from = 0;
    while (from < output.size()) {
        const qsizetype end = output.indexOf('\n', from);
        const qsizetype stop = end < 0 ? output.size() : end;
        m_line += output.mid(from, qMin(stop - from, KEPT_LINE_BYTES - m_line.size()));
        if (end < 0)
            return;
        readLine(m_line);
        m_line.clear();
        from = end + 1;
    }
}

void ImportWarnings::finish() {
    if (!m_line.isEmpty())
        readLine(m_line);
    m_line.clear();
    endStatement();
}

int ImportWarnings::changedValues() const {
    return m_kept.count;
}

QStringList ImportWarnings::columns() const {
    return m_kept.columns;
}

bool ImportWarnings::moreColumns() const {
    return m_kept.moreColumns;
}

void ImportWarnings::readLine(const QByteArray& line) {
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    if (text == ECHO_RULE) {
        m_inEcho = !m_inEcho;
        m_echoStarts = m_inEcho;
        if (m_inEcho)
            endStatement();
        return;
    }
    if (m_echoStarts) {
        m_table = statementTable(platform::decodeClientOutput(text));
        m_echoStarts = false;
    } else if (!m_inEcho && text.startsWith(WARNING_HEAD)) {
        readWarning(text);
    }
}

void ImportWarnings::readWarning(const QByteArray& line) {
    const qsizetype codeEnd = line.indexOf(')', WARNING_HEAD.size());
    if (codeEnd < 0)
        return;
    const int code = line.mid(WARNING_HEAD.size(), codeEnd - WARNING_HEAD.size()).toInt();
    if (code == DUPLICATE_KEY) {
        m_statement.duplicateKey = true;
        return;
    }
    if (std::find(std::begin(CHANGED_VALUE_CODES), std::end(CHANGED_VALUE_CODES), code) ==
        std::end(CHANGED_VALUE_CODES))
        return;
    ++m_statement.count;
    const QString column = lastQuotedName(platform::decodeClientOutput(line.mid(codeEnd + 1)));
    if (column.isEmpty())
        m_statement.moreColumns = true;
    else
        m_statement.addColumn(m_table.isEmpty() ? column : m_table + QLatin1Char('.') + column);
}

void ImportWarnings::endStatement() {
    if (!m_statement.duplicateKey) {
        m_kept.count += m_statement.count;
        for (const QString& column : std::as_const(m_statement.columns))
            m_kept.addColumn(column);
        m_kept.moreColumns = m_kept.moreColumns || m_statement.moreColumns;
    }
    m_statement = Changes();
}
