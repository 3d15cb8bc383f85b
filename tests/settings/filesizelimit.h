// Makes every file write beyond `bytes` fail (EFBIG) for the life of the object: a full
// disk as even root meets it, where a read-only folder would not stop root. Linux only.
#pragma once

#include <csignal>
#include <sys/resource.h>

struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};
