#include "scratchfile.h"

#include "platform.h"
#include "savesteps.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString notRegularText() {
    return QCoreApplication::translate("ScratchFile", "ce n'est pas un fichier ordinaire");
}

QByteArray nativeName(const QString& path) {
    return QFile::encodeName(path);
}

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool sameFile(const struct stat& info, quint64 device, quint64 inode) {
    return !S_ISLNK(info.st_mode) && quint64(info.st_dev) == device && quint64(info.st_ino) == inode;
}

// The mode any new file gets: what the process's umask leaves of 0666.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

QByteArray readAll(int fd, int* error) {
    QByteArray bytes;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = errno;
            return QByteArray();
        }
        if (got == 0)
            return bytes;
        bytes.append(block, qsizetype(got));
    }
}

bool isFile(int folder, const QByteArray& name, quint64 device, quint64 inode) {
    struct stat info {};
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(info, device, inode);
}

// Renames from to to in folder, with flags where the system takes them (RENAME_EXCHANGE, RENAME_NOREPLACE):
// 0, or the system's error number; EINVAL when this file system or system cannot.
int renameIn(int folder, const QByteArray& from, const QByteArray& to, unsigned flags) {
#ifdef RENAME_NOREPLACE
    if (flags != 0) {
        if (::renameat2(folder, from.constData(), folder, to.constData(), flags) == 0)
            return 0;
        return errno == ENOSYS ? EINVAL : errno;
    }
#else
    if (flags != 0)
        return EINVAL;
#endif
    return ::renameat(folder, from.constData(), folder, to.constData()) == 0 ? 0 : errno;
}

#ifdef RENAME_NOREPLACE
constexpr unsigned EXCHANGE = RENAME_EXCHANGE;
constexpr unsigned NO_REPLACE = RENAME_NOREPLACE;
#else
constexpr unsigned EXCHANGE = 1;
constexpr unsigned NO_REPLACE = 2;
#endif

} // namespace

ScratchFile::~ScratchFile() {
    discard();
    if (m_folder >= 0)
        ::close(int(m_folder));
}

QString ScratchFile::inspect(Target rule) {
    m_rule = rule;
    // Every later step names its files from this folder, whatever its path comes to name meanwhile. A
    // folder that cannot be opened has no file to look at: create() says why.
    const int folder = ::open(nativeName(QFileInfo(m_target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return QString();
    m_folder = folder;
    const QByteArray name = nativeName(QFileInfo(m_target).fileName());
    struct stat info {};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? QString() : platform::fileErrorText(errno);
    // A link here is a loop of links, or one put in place since the links were followed.
    if (S_ISLNK(info.st_mode))
        return platform::fileErrorText(ELOOP);
    if (S_ISDIR(info.st_mode))
        return platform::fileErrorText(EISDIR);
    if (!S_ISREG(info.st_mode))
        return notRegularText();
    if (rule == Target::Writable) {
        // The owner's choice stands for root too, who may write any file.
        if ((info.st_mode & S_IWUSR) == 0)
            return platform::fileErrorText(EACCES);
        const int fd =
            ::openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return platform::fileErrorText(errno);
        int error = ::fstat(fd, &info) == 0 ? 0 : errno;
        if (error == 0 && !S_ISREG(info.st_mode))
            error = EINVAL;
        if (error == 0)
            m_targetBytes = readAll(fd, &error);
        ::close(fd);
        if (error == EINVAL)
            return notRegularText();
        if (error != 0)
            return platform::fileErrorText(error);
    }
    m_targetExists = true;
    m_targetState = {quint64(info.st_dev),      quint64(info.st_ino),     quint32(info.st_mode & 07777),
                     quint32(info.st_uid),      quint32(info.st_gid),     qint64(info.st_size),
                     nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    return QString();
}

QString ScratchFile::create() {
    const QFileInfo target(m_target);
    if (m_folder < 0) {
        const int folder =
            ::open(nativeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return platform::fileErrorText(errno);
        m_folder = folder;
    }
    for (;;) {
        const QString name = newName();
        const int fd = ::openat(int(m_folder), nativeName(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return platform::fileErrorText(errno);
        m_file = fd;
        m_name = name;
        struct stat info {};
        ::fstat(fd, &info);
        m_scratchState.device = quint64(info.st_dev);
        m_scratchState.inode = quint64(info.st_ino);
        reachSaveStep(SaveStep::ScratchCreated, path());
        return QString();
    }
}

int ScratchFile::write(const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(int(m_file), data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno != 0 ? errno : EIO;
        if (written == 0)
            return ENOSPC;
        data += written;
        size -= written;
    }
    return 0;
}

QString ScratchFile::replace() {
    const int fd = int(m_file);
    reachSaveStep(SaveStep::ScratchWritten, path());
    if (::fsync(fd) != 0) {
        const QString reason = platform::fileErrorText(errno);
        discard();
        return reason;
    }
    if (m_targetExists) {
        // The owner before the mode: a change of owner clears the set-user and set-group bits.
        if (::fchown(fd, uid_t(m_targetState.owner), gid_t(m_targetState.group)) != 0)
            qDebug() << "Owner of" << m_target << "not kept:" << platform::fileErrorText(errno);
        ::fchmod(fd, mode_t(m_targetState.mode));
        // Qt takes a file of the same size and time as the one it read for unchanged, and its time keeps
        // milliseconds: a save within the same one must show as a change, or the object keeps old values.
        struct stat written {};
        if (::fstat(fd, &written) == 0 &&
            nanoseconds(written.st_mtim) / 1000000 == m_targetState.modifiedNs / 1000000) {
            const qint64 later = (m_targetState.modifiedNs / 1000000 + 1) * 1000000;
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {time_t(later / 1000000000), long(later % 1000000000)}};
            ::futimens(fd, times);
        }
    } else if (m_newFileMode == NewFileMode::Default) {
        ::fchmod(fd, newFileMode());
    }
    reachSaveStep(SaveStep::BeforeReplace, path());

    const QByteArray scratchName = nativeName(m_name);
    const QByteArray targetName = nativeName(QFileInfo(m_target).fileName());
    struct stat named {};
    if (::fstatat(int(m_folder), scratchName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, m_scratchState.device, m_scratchState.inode)) {
        discard();
        return scratchReplacedText();
    }
    const bool targetNamed =
        ::fstatat(int(m_folder), targetName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    const bool targetAsSeen = m_targetExists
                                  ? targetNamed && sameFile(named, m_targetState.device, m_targetState.inode)
                                  : !targetNamed && errno == ENOENT;
    if (!targetAsSeen) {
        discard();
        return replacedText();
    }
    // Written in place by another program since its bytes were read: they would be lost.
    if (m_targetExists && m_rule == Target::Writable &&
        (qint64(named.st_size) != m_targetState.size ||
         nanoseconds(named.st_mtim) != m_targetState.modifiedNs ||
         nanoseconds(named.st_ctim) != m_targetState.changedNs)) {
        discard();
        return modifiedText();
    }
    reachSaveStep(SaveStep::Replacing, path());
    const QString reason = putInPlace(scratchName, targetName);
    if (!reason.isEmpty()) {
        discard();
        return reason;
    }
    m_placed = true;
    ::close(fd);
    m_file = -1;
    // The new name reaches the disk too.
    ::fsync(int(m_folder));
    return QString();
}

// The names may still change between the checks and the rename: what took the chosen name is checked
// once more after it, and a name that is not the file written is put back. Where the system can, the two
// names are exchanged in one step, so that the file that was there can be put back too.
QString ScratchFile::putInPlace(const QByteArray& scratchName, const QByteArray& targetName) {
    const int folder = int(m_folder);
    const auto ours = [&](const QByteArray& name) {
        return isFile(folder, name, m_scratchState.device, m_scratchState.inode);
    };
    if (m_targetExists) {
        int error = renameIn(folder, scratchName, targetName, EXCHANGE);
        if (error == 0) {
            const bool oursInPlace = ours(targetName);
            if (oursInPlace && isFile(folder, scratchName, m_targetState.device, m_targetState.inode)) {
                ::unlinkat(folder, scratchName.constData(), 0);
                return QString();
            }
            renameIn(folder, scratchName, targetName, EXCHANGE);
            return oursInPlace ? replacedText() : scratchReplacedText();
        }
        if (error == EINVAL)
            error = renameIn(folder, scratchName, targetName, 0);
        if (error != 0)
            return platform::fileErrorText(error);
        if (ours(targetName))
            return QString();
        // The file that was there is gone: no link of another's may stay in its place for a later save.
        ::unlinkat(folder, targetName.constData(), 0);
        return scratchReplacedText();
    }
    int error = renameIn(folder, scratchName, targetName, NO_REPLACE);
    if (error == EINVAL)
        error = renameIn(folder, scratchName, targetName, 0);
    if (error == EEXIST)
        return replacedText();
    if (error != 0)
        return platform::fileErrorText(error);
    if (ours(targetName))
        return QString();
    renameIn(folder, targetName, scratchName, NO_REPLACE);
    return scratchReplacedText();
}

void ScratchFile::discard() {
    if (m_file < 0)
        return;
    // Only the file this save made: a name someone else put in its place is theirs.
    struct stat named {};
    if (!m_placed &&
        ::fstatat(int(m_folder), nativeName(m_name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(named, m_scratchState.device, m_scratchState.inode))
        ::unlinkat(int(m_folder), nativeName(m_name).constData(), 0);
    ::close(int(m_file));
    m_file = -1;
}
