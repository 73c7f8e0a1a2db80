#include "scratchfolder.h"

#include "scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QTest>

ScratchFolder::ScratchFolder()
    : m_tmpdir("TMPDIR", QFile::encodeName(m_dir.path())) {}

QString ScratchFolder::path() const {
    return m_dir.path();
}

QStringList ScratchFolder::entries() const {
    return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void verifyCleanEnd(const ScriptedDialogs& dialogs, const ScratchFolder& scratch) {
    QVERIFY2(dialogs.unanswered().isEmpty(), qPrintable(dialogs.unanswered().join('\n')));
    QCOMPARE(dialogs.pendingAnswers(), 0);
    QVERIFY2(scratch.entries().isEmpty(), qPrintable(scratch.entries().join(' ')));
}
