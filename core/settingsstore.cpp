#include "settingsstore.h"

#include "appsettings.h"

bool isConfigured()
{
    return !AppSettings::getServer().isEmpty() && AppSettings::getPort() > 0
        && !AppSettings::getPassword().isEmpty() && !AppSettings::getDestination().isEmpty();
}
