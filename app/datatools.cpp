#include "mainwindow.h"

#include "dialogs.h"
#include "exportbasedatadialog.h"
#include "importbasedatadialog.h"
#include "settingsstore.h"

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
