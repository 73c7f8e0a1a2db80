#include "unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

std::optional<int> runUnprivileged(const std::function<int()>& work) {
    if (geteuid() != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // The groups first: once the user is changed, nothing may be changed any more.
        if (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_GROUP) != 0 || setuid(UNPRIVILEGED_USER) != 0)
            _exit(127);
        _exit(work());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return std::nullopt;
    return WEXITSTATUS(status);
}
