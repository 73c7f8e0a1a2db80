#include "mainwindow.h"

#include "listalldbdialog.h"

void MainWindow::applyPachSelectedDB() {
    auto* dialog = new ListAllDBDialog(0, this);
    dialog->exec();
    delete dialog;
}
