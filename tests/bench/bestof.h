// The best time of a few rounds, which is what the benchmarks print.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace Bench {

constexpr int kRounds = 5;

// Best of kRounds in milliseconds; -1 as soon as a round reports failure (false).
template <typename F>
double bestMs(F f)
{
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (!f())
            return -1;
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace Bench
