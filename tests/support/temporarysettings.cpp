#include "temporarysettings.h"

#include "constants.h"

#include <QSettings>
#include <QStandardPaths>

TemporarySettings::TemporarySettings() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

TemporarySettings::~TemporarySettings() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString TemporarySettings::folder() const {
    return m_dir.path();
}

QString TemporarySettings::storePath() const {
    return m_dir.path() + QLatin1Char('/') + ORGANIZATION_NAME + QLatin1Char('/') + APPLICATION_NAME +
           QStringLiteral(".ini");
}
