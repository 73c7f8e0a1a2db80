#include "scratchfile.h"

#include "platform.h"
#include "savesteps.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring nativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// The error number of a failed call, as the causes are given.
int systemError() {
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    default:
        return EIO;
    }
}

// A file or folder as it is, a link itself rather than what it points at.
HANDLE openUnfollowed(const QString& path, DWORD access) {
    return CreateFileW(nativePath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

quint64 fileIndex(const BY_HANDLE_FILE_INFORMATION& info) {
    return (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

qint64 modified(const BY_HANDLE_FILE_INFORMATION& info) {
    return qint64((quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
}

qint64 fileSize(const BY_HANDLE_FILE_INFORMATION& info) {
    return qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

bool readAll(HANDLE file, QByteArray* bytes) {
    char block[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, DWORD(sizeof block), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        bytes->append(block, qsizetype(got));
    }
}

bool setAttributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

} // namespace

ScratchFile::~ScratchFile() {
    discard();
}

QString ScratchFile::inspect(Target rule) {
    m_rule = rule;
    const DWORD access = rule == Target::Writable ? GENERIC_READ | GENERIC_WRITE : FILE_READ_ATTRIBUTES;
    const HANDLE file = openUnfollowed(m_target, access);
    if (file == INVALID_HANDLE_VALUE) {
        const int error = systemError();
        return error == ENOENT ? QString() : platform::fileErrorText(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    QString reason;
    if (!GetFileInformationByHandle(file, &info))
        reason = platform::fileErrorText(systemError());
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        reason = platform::fileErrorText(ELOOP);
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        reason = platform::fileErrorText(EISDIR);
    else if (rule == Target::Writable && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        reason = platform::fileErrorText(EACCES);
    else if (rule == Target::Writable && !readAll(file, &m_targetBytes))
        reason = platform::fileErrorText(systemError());
    CloseHandle(file);
    if (!reason.isEmpty())
        return reason;
    m_targetExists = true;
    m_targetState.device = info.dwVolumeSerialNumber;
    m_targetState.inode = fileIndex(info);
    m_targetState.mode = quint32(info.dwFileAttributes);
    m_targetState.size = fileSize(info);
    m_targetState.modifiedNs = modified(info);
    return QString();
}

QString ScratchFile::create() {
    const QFileInfo target(m_target);
    for (;;) {
        const QString name = newName();
        // CREATE_NEW takes no name that exists, a link included. The file inherits the folder's rights.
        const HANDLE file = CreateFileW(nativePath(target.absolutePath() + QLatin1Char('/') + name).c_str(),
                                        GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const int error = systemError();
            if (error == EEXIST)
                continue;
            return platform::fileErrorText(error);
        }
        m_file = qintptr(file);
        m_name = name;
        reachSaveStep(SaveStep::ScratchCreated, path());
        return QString();
    }
}

int ScratchFile::write(const char* data, qint64 size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD piece = DWORD(qMin<qint64>(size, 1 << 30));
        if (!WriteFile(HANDLE(m_file), data, piece, &written, nullptr))
            return systemError();
        data += written;
        size -= written;
    }
    return 0;
}

QString ScratchFile::replace() {
    const HANDLE file = HANDLE(m_file);
    reachSaveStep(SaveStep::ScratchWritten, path());
    if (!FlushFileBuffers(file)) {
        const QString reason = platform::fileErrorText(systemError());
        discard();
        return reason;
    }
    reachSaveStep(SaveStep::BeforeReplace, path());

    // The chosen name must still be the file first seen, or still be free. The scratch file itself is
    // renamed through its handle, whatever its name has come to name.
    const HANDLE named = openUnfollowed(m_target, FILE_READ_ATTRIBUTES);
    bool asSeen = false;
    bool unchanged = true;
    if (named == INVALID_HANDLE_VALUE) {
        asSeen = !m_targetExists && systemError() == ENOENT;
    } else {
        BY_HANDLE_FILE_INFORMATION info{};
        asSeen = m_targetExists && GetFileInformationByHandle(named, &info) &&
                 !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                 info.dwVolumeSerialNumber == m_targetState.device && fileIndex(info) == m_targetState.inode;
        // Written in place by another program since its bytes were read: they would be lost.
        unchanged = m_rule != Target::Writable ||
                    (fileSize(info) == m_targetState.size && modified(info) == m_targetState.modifiedNs);
        CloseHandle(named);
    }
    if (!asSeen) {
        discard();
        return replacedText();
    }
    if (!unchanged) {
        discard();
        return modifiedText();
    }
    reachSaveStep(SaveStep::Replacing, path());
    const std::wstring target = nativePath(QFileInfo(m_target).absoluteFilePath());
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = m_targetExists ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.c_str(), target.size() * sizeof(wchar_t));
    if (!SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size()))) {
        const int error = systemError();
        discard();
        return error == EEXIST ? replacedText() : platform::fileErrorText(error);
    }
    m_placed = true;
    // A read-only file stays read-only once in place.
    if (m_targetExists)
        setAttributes(file, m_targetState.mode & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    CloseHandle(file);
    m_file = -1;
    return QString();
}

void ScratchFile::discard() {
    if (m_file == -1)
        return;
    const HANDLE file = HANDLE(m_file);
    if (!m_placed) {
        // Deleted through the handle: the file this save made, whatever its name now names.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(file);
    m_file = -1;
}
