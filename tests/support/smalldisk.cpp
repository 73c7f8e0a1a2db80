#include "smalldisk.h"

#include <QFile>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

SmallDisk::SmallDisk(const QString& folder, qint64 bytes)
    : m_folder(folder) {
    // Made private first, so that the mount does not reach the system's own namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes);
    m_mounted = mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk() {
    if (m_mounted)
        umount(QFile::encodeName(m_folder).constData());
}

bool SmallDisk::mounted() const {
    return m_mounted;
}

bool SmallDisk::fillUpTo(qint64 bytes) const {
    struct statvfs disk {};
    if (statvfs(QFile::encodeName(m_folder).constData(), &disk) != 0)
        return false;
    const qint64 room = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    QFile filler(m_folder + QStringLiteral("/remplissage"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    return room <= bytes || filler.write(QByteArray(room - bytes, 'x')) == room - bytes;
}

bool SmallDisk::makeReadOnly() const {
    return m_mounted && mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr,
                              MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
