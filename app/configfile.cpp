#include "mainwindow.h"

#include "appsettings.h"
#include "clientconfig.h"
#include "dialogs.h"
#include "logger.h"

void MainWindow::generateConfigFile() {
    FileDialogRequest request;
    request.directory = AppSettings::getDestination();
    request.fileMode = QFileDialog::Directory;
    request.setViewMode = true;
    request.viewMode = QFileDialog::Detail;
    const std::optional<QStringList> chosen = Dialogs::current().chooseFiles(this, request);
    if (!chosen || chosen->value(0).trimmed().isEmpty())
        return;
    const QString folder = chosen->first();

    bool ok = false;
    // Not trimmed: the address is written as typed.
    const QString server =
        Dialogs::current().getText(this, tr("Créer le fichier de configuration"),
                                   tr("Veuillez saisir L'adresse IP ou le nom de domaine du serveur : "),
                                   QLineEdit::Normal, AppSettings::getServer(), &ok);
    if (!ok || server.isEmpty())
        return;

    debugLine(writeClientConfig(clientConfigFilePath(folder), server, QString::number(AppSettings::getPort()),
                                AppSettings::getPassword()));
}
