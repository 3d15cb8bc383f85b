// What reading a HEX file of many address records costs, in time and in memory beyond
// the file's own text, at a few sizes: both should follow the count of records. Each
// reading runs in a child process of its own so that its peak is its own.
//   bench_hexparts [records ...]
#include <QByteArray>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "image/intelhex.h"

namespace {

qint64 peakKiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

enum class Shape { AddressOnly, OneByteParts, SixteenByteParts };

// Every data record is preceded by an address record, the form some tools write.
QByteArray fileText(Shape shape, int records)
{
    QByteArray text;
    const int data = shape == Shape::OneByteParts ? 1 : 16;
    // Grown once: the peak before the reading is then the text itself.
    text.reserve(records * (19 + (shape == Shape::AddressOnly ? 0 : 13 + 2 * data)) + 13);
    for (int i = 0; i < records; ++i) {
        const quint32 address = 0x11000000u + quint32(i) * (shape == Shape::OneByteParts ? 4u : 16u);
        text += hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(address >> 16, 16).rightJustified(4, '0')));
        if (shape != Shape::AddressOnly)
            text += hexRecord(0, quint16(address), QByteArray(data, char(i)));
    }
    return text + hexEndRecord();
}

void measure(const char *what, Shape shape, int records)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child != 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return;
    }
    const QByteArray text = fileText(shape, records);
    const qint64 before = peakKiB();
    QElapsedTimer t;
    t.start();
    const HexReadResult r = readHexBytes(text, QStringLiteral("bench.hex"));
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("%-28s %9d records %8.1f MiB text %9.1f ms %9.1f MiB beyond the text, %d parts\n", what,
                records, text.size() / 1048576.0, ms, (peakKiB() - before) / 1024.0, int(r.parts.size()));
    std::fflush(stdout);
    ::_exit(0);
}

}  // namespace

int main(int argc, char **argv)
{
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    for (int n : sizes)
        measure("address records alone", Shape::AddressOnly, n);
    for (int n : sizes)
        measure("one-byte parts", Shape::OneByteParts, n);
    for (int n : sizes)
        measure("16-byte parts", Shape::SixteenByteParts, n);
    return 0;
}
