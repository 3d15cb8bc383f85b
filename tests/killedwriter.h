// A run killed in the middle of writing, as a kill or a power cut leaves it: a child
// process does the work and is killed (SIGKILL) at the writer's step that `killAt`
// picks (WholeFile's step hook: the step and its number from 1). What it left on disk is
// then the test's to judge. POSIX test equipment.
#pragma once

#include "app/wholefile.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// True when the child was killed at the step; false when it could not start or ended
// otherwise (the work never reached such a step).
inline bool killedAtStep(const std::function<bool(WholeFile::Step, int)> &killAt, const std::function<void()> &work)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        int count = 0;
        WholeFile::setStepHook([&count, &killAt](WholeFile::Step s) {
            if (killAt(s, ++count))
                ::kill(::getpid(), SIGKILL);
            return true;
        });
        work();
        ::_exit(3);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Killed at the n-th step.
inline bool killedAtStep(int n, const std::function<void()> &work)
{
    return killedAtStep([n](WholeFile::Step, int count) { return count == n; }, work);
}
