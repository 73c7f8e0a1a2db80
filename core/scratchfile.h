#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The mode a file gets when the save creates it: that of any new file, or closed to others.
enum class NewFileMode { Default, OwnerOnly };

// The file a save writes beside the file it replaces, then puts in its place. Its name is made up in a
// folder others may write, so it is created new and never through a link, closed to others (0600) until
// it holds all its bytes, flushed to disk and given the replaced file's mode and owner through its own
// descriptor, and it takes the file's place only while its name is still the file written and the file's
// name still what the save first saw (the same file, or still none). On every other path it is removed.
// Causes are in French, parts of a sentence.
class ScratchFile {
public:
    // What the file to replace may be: any file, or only one its owner lets be written and the system
    // opens for reading and writing, whose bytes are then read.
    enum class Target { Any, Writable };

    // target: the chosen file, its links already followed.
    ScratchFile(const QString& target, NewFileMode newFileMode);
    ~ScratchFile();

    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Looks at the file to replace as it is now, without following a link: empty, or why it may not be
    // replaced (a folder, a link, a read-only file...). No file is new. A Writable file must also be
    // unchanged when the scratch file takes its place: its bytes went into the new file.
    QString inspect(Target rule);
    // Its bytes as inspect read them (Target::Writable), empty for a new file.
    const QByteArray& targetBytes() const;

    // Creates the scratch file beside the target: empty, or why the folder refused it.
    QString create();
    QString path() const;
    // Appends to it: 0, or the system's error number (errno).
    int write(const char* data, qint64 size);
    // Flushes it, gives it the mode and owner, checks both names and puts it in the file's place: empty
    // when done, else why not, and the scratch file is removed.
    QString replace();

private:
    // What a file was: its identity (device and inode, or volume and index), mode (permission bits, or
    // attributes), owner, size and times.
    struct State {
        quint64 device = 0;
        quint64 inode = 0;
        quint32 mode = 0;
        quint32 owner = 0;
        quint32 group = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
    };

    // A name beside the target for the scratch file, one no one can guess.
    QString newName() const;
    static QString replacedText();
    static QString scratchReplacedText();
    static QString modifiedText();
    QString putInPlace(const QByteArray& scratchName, const QByteArray& targetName);
    void discard();

    QString m_target;
    NewFileMode m_newFileMode;
    Target m_rule = Target::Any;
    bool m_targetExists = false;
    State m_targetState;
    QByteArray m_targetBytes;
    QString m_name;
    State m_scratchState;
    // Descriptors (POSIX) or handles (Windows) of the folder and of the scratch file; -1 when none.
    qintptr m_folder = -1;
    qintptr m_file = -1;
    bool m_placed = false;
};
