#pragma once

#include "filedialogrequest.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#include <optional>

// Every message box, file chooser and text prompt of the program goes through here, so that
// tests can answer them and read what was shown.
class Dialogs {
public:
    virtual ~Dialogs();

    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    // The dialog's selected files, or nothing when it was not accepted.
    virtual std::optional<QStringList> chooseFiles(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual QString getText(QWidget* parent, const QString& title, const QString& label,
                            QLineEdit::EchoMode mode, const QString& text, bool* ok) = 0;

    static Dialogs& current();
    // Takes no ownership; nullptr puts the Qt dialogs back.
    static void install(Dialogs* dialogs);

    static QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                                   const QString& text);
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text);
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text);
    static QMessageBox::StandardButton
    question(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // As QFileDialog::getOpenFileName with an empty start folder: the chosen file, empty when cancelled.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter);
};
