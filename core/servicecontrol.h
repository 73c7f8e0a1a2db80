#pragma once

#include <QString>

// A service of the system, by its service name: the service control manager on Windows, the per-user
// service registry elsewhere. None of them waits for the service to reach its new state; each writes
// what happened to the debug output, as the Windows codes give it.

// True when the service was started or already runs.
bool startService(const QString& serviceName);
// True when the stop was accepted or the service was not running.
bool stopService(const QString& serviceName);
bool isServiceRunning(const QString& serviceName);
// True when the registration is gone (on Windows, marked for deletion until the service has stopped).
// Stop the service first: elsewhere a service removed while it runs can no longer be stopped.
bool removeService(const QString& serviceName);
