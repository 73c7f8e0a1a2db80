#pragma once

#include "environmentoverride.h"

#include <QStringList>
#include <QTemporaryDir>

// A temporary folder of the test's own, set as TMPDIR for as long as it lives: every temporary file or
// folder the code makes lands there, so a test sees whether one is left behind.
class ScratchFolder {
public:
    ScratchFolder();
    QString path() const;
    // What is left in it, hidden entries too.
    QStringList entries() const;

private:
    QTemporaryDir m_dir;
    EnvironmentOverride m_tmpdir;
};
