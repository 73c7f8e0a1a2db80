#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

// The user and group "nobody": a user without root's rights, as most users of the program are.
constexpr uid_t UNPRIVILEGED_USER = 65534;
constexpr gid_t UNPRIVILEGED_GROUP = 65534;

// Runs work in a child process of this one that has become that user, and gives its answer (0 to 255):
// the tests run as root, who may open any file. Nothing when this process may not change user (it is
// not root) or the child did not end by itself. The child has this process's memory, files and settings
// paths; it shows no box.
std::optional<int> runUnprivileged(const std::function<int()>& work);
