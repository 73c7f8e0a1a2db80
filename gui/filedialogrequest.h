#pragma once

#include <QFileDialog>
#include <QString>

// How a window sets up a QFileDialog before running it modally.
struct FileDialogRequest {
    QString caption;
    QString directory;
    QString filter;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool setViewMode = false;
    QFileDialog::ViewMode viewMode = QFileDialog::Detail;
    QFileDialog::Options options;
};
