#include "schoolyear.h"

#include <QStringList>

namespace {

// Two decimal years, the second the one after the first.
bool consecutiveYears(const QString& first, const QString& second, int* firstYear) {
    bool firstOk = false;
    bool secondOk = false;
    *firstYear = first.toInt(&firstOk, 10);
    const int secondYear = second.toInt(&secondOk, 10);
    return firstOk && secondOk && qint64(*firstYear) + 1 == qint64(secondYear);
}

} // namespace

QString schoolYearDatabase(const QString& answer) {
    const QStringList parts = answer.split(QLatin1Char('/'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    int first = 0;
    if (parts.size() != 2 || !consecutiveYears(parts.at(0), parts.at(1), &first))
        return QString();
    return QStringLiteral("bd_") + QString::number(first) + QLatin1Char('_') + QString::number(first + 1);
}

bool isSchoolYearDatabase(const QString& name) {
    const QStringList parts = name.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    int first = 0;
    return parts.size() == 3 && parts.at(0).compare(QStringLiteral("bd"), Qt::CaseInsensitive) == 0 &&
           consecutiveYears(parts.at(1), parts.at(2), &first);
}
