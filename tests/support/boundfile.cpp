#include "boundfile.h"

#include <QFile>

#include <sched.h>
#include <sys/mount.h>

BoundFile::BoundFile(const QString& source, const QString& target)
    : m_target(target) {
    // Made private first, so that the mount does not reach the system's own namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    m_mounted = mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr,
                      MS_BIND, nullptr) == 0;
}

BoundFile::~BoundFile() {
    if (m_mounted)
        umount(QFile::encodeName(m_target).constData());
}

bool BoundFile::mounted() const {
    return m_mounted;
}
