#include "scratchfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

ScratchFile::ScratchFile(const QString& target, NewFileMode newFileMode)
    : m_target(target)
    , m_newFileMode(newFileMode) {}

const QByteArray& ScratchFile::targetBytes() const {
    return m_targetBytes;
}

QString ScratchFile::path() const {
    return QFileInfo(m_target).absolutePath() + QLatin1Char('/') + m_name;
}

QString ScratchFile::newName() const {
    return QFileInfo(m_target).fileName() + QStringLiteral(".trial-") +
           QString::number(QRandomGenerator::global()->generate64(), 36);
}

QString ScratchFile::replacedText() {
    return QCoreApplication::translate("ScratchFile", "le fichier a été remplacé pendant l'enregistrement");
}

QString ScratchFile::scratchReplacedText() {
    return QCoreApplication::translate("ScratchFile",
                                       "la copie de travail a été remplacée pendant l'enregistrement");
}

QString ScratchFile::modifiedText() {
    return QCoreApplication::translate(
        "ScratchFile", "le fichier a été modifié par un autre programme pendant l'enregistrement");
}
