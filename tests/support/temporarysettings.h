#pragma once

#include <QTemporaryDir>

// Points the per-user INI store at a fresh temporary folder for as long as it lives.
class TemporarySettings {
public:
    TemporarySettings();
    ~TemporarySettings();

    QString folder() const;
    // The file the per-user store of the application lives in.
    QString storePath() const;

private:
    QTemporaryDir m_dir;
};
