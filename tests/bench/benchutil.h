// What the benchmarks share: the best time of a few rounds (what they print) and their
// reproducible input bytes.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>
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

// The same pseudo-random bytes in every run.
inline QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator gen(1);
    for (char &c : bytes)
        c = char(gen.generate());
    return bytes;
}

}  // namespace Bench
