#pragma once

#include <sys/resource.h>

#include <vector>

// While it lives, this process can open only `spare` more files or pipes: every free descriptor below the
// highest open one is taken and the limit is set just above it. The next child whose start needs more
// pipes than that fails inside the start call, as every failed start does on Windows.
class DescriptorShortage {
public:
    explicit DescriptorShortage(int spare);
    ~DescriptorShortage();

    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

private:
    rlimit m_saved{};
    std::vector<int> m_held;
};
