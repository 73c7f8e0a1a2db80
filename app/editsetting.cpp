#include "mainwindow.h"

#include "appsettings.h"
#include "constants.h"
#include "settingsdialog.h"
#include "settingsstore.h"

void MainWindow::editSetting() {
    auto* dialog = new SettingsDialog(this);
    dialog->setDbVendor(vendorName(AppSettings::getVendor()));
    dialog->setServer(AppSettings::getServer().isEmpty() ? DEFAULT_SERVER : AppSettings::getServer());
    dialog->setPort(AppSettings::getPort() > 0 ? AppSettings::getPort() : 3306);
    dialog->setUser(ROOT_USER);
    dialog->setPassword(AppSettings::getPassword().isEmpty() ? DB_ROOT_PASSWORD_2
                                                             : AppSettings::getPassword());
    dialog->setDatabases(AppSettings::getDatabases().isEmpty()
                             ? QString()
                             : AppSettings::getDatabases().join(QLatin1Char(',')));
    dialog->setDestination(AppSettings::getDestination());
    dialog->setPrefixe(AppSettings::getPrefixe());
    // The dialog saves by itself; its result tells the window nothing.
    dialog->exec();
    delete dialog;
}
