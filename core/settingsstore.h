#pragma once

// Whether the settings singleton holds enough to reach the server and write backups.
bool isConfigured();
