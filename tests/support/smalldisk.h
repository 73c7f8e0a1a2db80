#pragma once

#include <QString>

// While it lives, a folder is a disk of its own with `bytes` of room (a tmpfs, mounted in a mount namespace
// of this process's own, so nothing else sees it): a disk that fills as a real one does, with ENOSPC, which
// a limit on file size cannot show (it limits each file, not the room they share). Needs the right to
// mount, as root has; mounted() says whether it is in place.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const;
    // Takes all the room left but `bytes` with a file of its own in the folder.
    bool fillUpTo(qint64 bytes) const;
    // From now on no one may write to the disk, root included (EROFS).
    bool makeReadOnly() const;

private:
    QString m_folder;
    bool m_mounted = false;
};
