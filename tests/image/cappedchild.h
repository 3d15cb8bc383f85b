// Runs a piece of work in a child process whose address space is bounded: what the child
// holds at the start (Qt, the test) plus a budget. Work that needs more fails to allocate
// and ends the child, which the parent sees in its exit. Linux only.
#pragma once

#include <QFile>
#include <QString>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CappedChild {

// What ended the child: its exit code, or 128 + the signal that ended it.
template <typename Work>
int run(qint64 budget, Work work)
{
    auto addressSpace = [] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        return statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(0).toLongLong() * ::getpagesize()
                                               : qint64(0);
    };
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = rlim_t(addressSpace() + budget);
        ::setrlimit(RLIMIT_AS, &lim);
        // Out of memory ends the child with its own code, not through the test's handlers.
        try {
            ::_exit(work() ? 0 : 3);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace CappedChild
