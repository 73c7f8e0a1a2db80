#include "qtdialogs.h"

#include <QInputDialog>

QMessageBox::StandardButton QtDialogs::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton) {
    switch (icon) {
    case QMessageBox::Information:
        return QMessageBox::information(parent, title, text, buttons, defaultButton);
    case QMessageBox::Warning:
        return QMessageBox::warning(parent, title, text, buttons, defaultButton);
    case QMessageBox::Critical:
        return QMessageBox::critical(parent, title, text, buttons, defaultButton);
    case QMessageBox::Question:
        return QMessageBox::question(parent, title, text, buttons, defaultButton);
    case QMessageBox::NoIcon:
        break;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QStringList> QtDialogs::chooseFiles(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.caption, QString(), request.filter);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    dialog.setFileMode(request.fileMode);
    dialog.setAcceptMode(request.acceptMode);
    if (request.setViewMode)
        dialog.setViewMode(request.viewMode);
    dialog.setOptions(request.options);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

QString QtDialogs::getText(QWidget* parent, const QString& title, const QString& label,
                           QLineEdit::EchoMode mode, const QString& text, bool* ok) {
    return QInputDialog::getText(parent, title, label, mode, text, ok);
}
