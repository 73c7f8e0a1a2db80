#pragma once

#include <QDate>
#include <QString>

// The file with which the suite's client machines find the database server: groups "database" (name,
// server, port, user, password) and "application" (install), every value under the configuration
// cipher with DB_ROOT_PASSWORD. Written through QSettings, so an existing file keeps its other keys.

// folder + "/config_veldin.ini"
QString clientConfigFilePath(const QString& folder);

// Writes the six values into the INI file at path and returns the file name QSettings used. Whether
// it could be written is not checked: the callers go on either way.
QString writeClientConfig(const QString& path, const QString& server, const QString& port,
                          const QString& password, const QDate& installDate = QDate::currentDate());
