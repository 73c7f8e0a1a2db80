#pragma once

#include <QtContainerFwd>

#include <functional>

class QSettings;
class QString;

// Whether the settings singleton holds enough to reach the server and write backups.
bool isConfigured();

// The per-user store, always handed back in the encrypted format (an older plain store is converted).
// With acceptIncomplete false, null when a key the program needs is empty. The caller deletes it.
QSettings* openSettings(bool acceptIncomplete);

// Makes the changes and writes the store at once, checked (writeSettingsFile); a store it creates is
// closed to others. Empty when written, else why not, in French (a part of a sentence): the store and its
// file then keep their former values. A save is said to be done only after this.
QString changeSettingsNow(QSettings& settings, const std::function<void(QSettings&)>& changes);

// An INI file by its path, as it stands. The caller deletes it.
QSettings* openSettingsFile(const QString& path);

// How a value is held in the store: encrypted with the passphrase. Reading throws CryptoPP::Exception
// for a value that does not decrypt; a store of the older format whose conversion could not be written
// reads as converted.
void writeStoredValue(QSettings& settings, const QString& key, const QString& value);
QString readStoredValue(const QSettings& settings, const QString& key);

// The databases text as names: split at every comma, empty parts kept; only the spaces around each name
// go, a name may hold blanks of its own.
QStringList databaseNames(const QString& text);

// The vendor as the store names it: "MySQL" for 0, "PostgreSQL" otherwise; a name other than
// "PostgreSQL" reads back as MySQL.
QString vendorName(int vendor);
int vendorNumber(const QString& name);
