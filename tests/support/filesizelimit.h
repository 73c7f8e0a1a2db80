#pragma once

#include <sys/resource.h>

#include <csignal>

// While it lives, no file of this process (nor of a child it starts) grows past `bytes`: a write beyond
// that fails with EFBIG, as a write to a full disk fails, instead of ending the process (SIGXFSZ is
// ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    struct sigaction m_savedAction {};
};
