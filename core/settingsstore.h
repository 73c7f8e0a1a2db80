#pragma once

class QSettings;
class QString;

// Whether the settings singleton holds enough to reach the server and write backups.
bool isConfigured();

// The per-user store, always handed back in the encrypted format (an older plain store is converted).
// With acceptIncomplete false, null when a key the program needs is empty. The caller deletes it.
QSettings* openSettings(bool acceptIncomplete);

// An INI file by its path, as it stands. The caller deletes it.
QSettings* openSettingsFile(const QString& path);
