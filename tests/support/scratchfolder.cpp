#include "scratchfolder.h"

#include <QDir>
#include <QFile>

ScratchFolder::ScratchFolder()
    : m_tmpdir("TMPDIR", QFile::encodeName(m_dir.path())) {}

QString ScratchFolder::path() const {
    return m_dir.path();
}

QStringList ScratchFolder::entries() const {
    return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
