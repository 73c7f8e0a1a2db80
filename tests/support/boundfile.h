#pragma once

#include <QString>

// While it lives, the file at target is the file at source mounted over it (a bind mount, in a mount
// namespace of this process's own), as a container or a configuration tool mounts a settings file: the
// file may be written in place, but no file may be renamed over it (EBUSY). Needs the right to mount, as
// root has; mounted() says whether it is in place.
class BoundFile {
public:
    BoundFile(const QString& source, const QString& target);
    ~BoundFile();

    BoundFile(const BoundFile&) = delete;
    BoundFile& operator=(const BoundFile&) = delete;

    bool mounted() const;

private:
    QString m_target;
    bool m_mounted = false;
};
