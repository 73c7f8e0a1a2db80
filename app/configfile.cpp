#include "mainwindow.h"

#include "appsettings.h"
#include "clientconfig.h"
#include "dialogs.h"
#include "logger.h"

void MainWindow::generateConfigFile() {
    const std::optional<QString> folder = chooseFolder();
    if (!folder)
        return;

    bool ok = false;
    // Not trimmed: the address is written as typed.
    const QString server =
        Dialogs::current().getText(this, tr("Créer le fichier de configuration"),
                                   tr("Veuillez saisir L'adresse IP ou le nom de domaine du serveur : "),
                                   QLineEdit::Normal, AppSettings::getServer(), &ok);
    if (!ok || server.isEmpty())
        return;

    debugLine(writeClientConfig(clientConfigFilePath(*folder), server,
                                QString::number(AppSettings::getPort()), AppSettings::getPassword()));
}
