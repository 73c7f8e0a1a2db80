#include "mainwindow.h"

#include "appsettings.h"
#include "constants.h"
#include "logger.h"
#include "settingsstore.h"

#include <cryptopp/cryptlib.h>

#include <QSettings>

#include <memory>

void MainWindow::loadSettings() {
    const std::unique_ptr<QSettings> settings(openSettings(false));
    if (!settings)
        return;

    // Every value is decrypted before any reaches the singleton: a store that does not decrypt counts
    // as incomplete and leaves the settings as they were.
    QString server, port, password, vendor, databases, destination, prefixe;
    const std::pair<const QString&, QString&> values[] = {
        {KEY_SERVER, server},   {KEY_PORT, port},           {KEY_PASSWORD, password},
        {KEY_VENDOR, vendor},   {KEY_DATABASES, databases}, {KEY_DESTINATION, destination},
        {KEY_PREFIXE, prefixe},
    };
    for (const auto& [key, value] : values) {
        try {
            value = readStoredValue(*settings, key);
        } catch (const CryptoPP::Exception& e) {
            debugLine(QStringLiteral("[loadSettings] the stored %1 does not decrypt, settings not loaded: %2")
                          .arg(key, QString::fromUtf8(e.what())));
            return;
        }
    }

    AppSettings::setServer(server);
    AppSettings::setPort(port.toInt());
    AppSettings::setPassword(password);
    AppSettings::setVendor(vendorNumber(vendor));
    AppSettings::setDatabases(databaseNames(databases));
    AppSettings::setDestination(destination.trimmed());
    AppSettings::setPrefixe(prefixe);
}
