#include "mainwindow.h"

#include "dialogs.h"
#include "exportbasedatadialog.h"
#include "importbasedatadialog.h"
#include "listalldbdialog.h"
#include "settingsstore.h"

void MainWindow::applyPachSelectedDB() {
    auto* dialog = new ListAllDBDialog(0, this);
    dialog->exec();
    delete dialog;
}

void MainWindow::exportBaseData() {
    if (!isConfigured()) {
        Dialogs::warning(this, tr("Xelo - Erreur"), tr("Vous devez d'abord définir les paramètres."));
        return;
    }
    auto* dialog = new ExportBaseDataDialog(this);
    dialog->exec();
    delete dialog;
}

void MainWindow::importBaseData() {
    if (!isConfigured()) {
        Dialogs::warning(this, tr("Xelo - Erreur"), tr("Vous devez d'abord définir les paramètres."));
        return;
    }
    auto* dialog = new ImportBaseDataDialog(this);
    dialog->exec();
    delete dialog;
}
