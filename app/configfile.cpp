#include "mainwindow.h"

#include "appsettings.h"
#include "clientconfig.h"
#include "dialogs.h"
#include "logger.h"

#include <QDir>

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

    const ClientConfigWrite written =
        writeClientConfig(clientConfigFilePath(*folder), server, QString::number(AppSettings::getPort()),
                          AppSettings::getPassword());
    debugLine(written.fileName);
    if (!written.error.isEmpty())
        Dialogs::critical(this, tr("Xelo - Erreur"),
                          tr("Impossible d'écrire le fichier de configuration :\n%1\n%2")
                              .arg(QDir::toNativeSeparators(written.fileName), written.error));
}
