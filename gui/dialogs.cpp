#include "dialogs.h"

#include "qtdialogs.h"

namespace {

Dialogs* installed = nullptr;

} // namespace

Dialogs::~Dialogs() = default;

Dialogs& Dialogs::current() {
    static QtDialogs qtDialogs;
    return installed ? *installed : qtDialogs;
}

void Dialogs::install(Dialogs* dialogs) {
    installed = dialogs;
}

QMessageBox::StandardButton Dialogs::information(QWidget* parent, const QString& title, const QString& text) {
    return current().message(parent, QMessageBox::Information, title, text, QMessageBox::Ok,
                             QMessageBox::NoButton);
}

QMessageBox::StandardButton Dialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    return current().message(parent, QMessageBox::Warning, title, text, QMessageBox::Ok,
                             QMessageBox::NoButton);
}

QMessageBox::StandardButton Dialogs::critical(QWidget* parent, const QString& title, const QString& text) {
    return current().message(parent, QMessageBox::Critical, title, text, QMessageBox::Ok,
                             QMessageBox::NoButton);
}

QMessageBox::StandardButton Dialogs::question(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButton defaultButton) {
    return current().message(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                             defaultButton);
}

QString Dialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& filter) {
    FileDialogRequest request;
    request.caption = caption;
    request.filter = filter;
    request.fileMode = QFileDialog::ExistingFile;
    const std::optional<QStringList> chosen = current().chooseFiles(parent, request);
    return chosen && !chosen->isEmpty() ? chosen->first() : QString();
}
