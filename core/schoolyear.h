#pragma once

#include <QString>

// The suite's school-year databases: "bd_<Y1>_<Y2>" with Y2 = Y1 + 1.

// The database of a school year typed as "Y1/Y2" (2024/2025 -> bd_2024_2025); empty when the answer
// is not such a year.
QString schoolYearDatabase(const QString& answer);

// Whether a database name is a school year's: three parts split at "_", the first "bd" in any letter
// case, then two decimal years that follow each other.
bool isSchoolYearDatabase(const QString& name);
