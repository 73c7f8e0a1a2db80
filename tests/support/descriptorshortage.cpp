#include "descriptorshortage.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

DescriptorShortage::DescriptorShortage(int spare) {
    getrlimit(RLIMIT_NOFILE, &m_saved);
    int highest = 0;
    const QStringList open =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : open)
        highest = qMax(highest, name.toInt());
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        if (fd > highest) {
            ::close(fd);
            break;
        }
        m_held.push_back(fd);
    }
    rlimit limit = m_saved;
    limit.rlim_cur = rlim_t(highest + 1 + spare);
    setrlimit(RLIMIT_NOFILE, &limit);
}

DescriptorShortage::~DescriptorShortage() {
    setrlimit(RLIMIT_NOFILE, &m_saved);
    for (const int fd : m_held)
        ::close(fd);
}
