#pragma once

#include <QDate>
#include <QString>

// The file with which the suite's client machines find the database server: groups "database" (name,
// server, port, user, password) and "application" (install), every value under the configuration
// cipher with DB_ROOT_PASSWORD. Written through QSettings, so an existing file keeps its other keys.

// What became of a write: the file name QSettings used, and why the file could not be written (a
// French sentence for a box), empty when it was.
struct ClientConfigWrite {
    QString fileName;
    QString error;
};

// folder + "/config_veldin.ini"
QString clientConfigFilePath(const QString& folder);

// Writes the six values into the INI file at path, at once and checked (writeSettingsFile): a file that
// was there keeps its other keys, and stays as it was when the write fails.
ClientConfigWrite writeClientConfig(const QString& path, const QString& server, const QString& port,
                                    const QString& password, const QDate& installDate = QDate::currentDate());
