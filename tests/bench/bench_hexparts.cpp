// What a HEX file of many parts costs, in time and peak memory, against its part count:
//  - the reader, in memory beyond the file's own text (address records alone, one-byte
//    and 16-byte parts; a file of more parts than an image holds is refused by its count);
//  - the built program as a user runs it on a file of one-byte parts: a merge ("-c") and a
//    generation ("--generateHexf") for a QMX3820 without OTA, whose section table holds 33
//    parts, and "-w" of the same file as a packed image without a port (judged, then the
//    port is found missing): its whole peak, the program itself included.
// Each measure runs in a child process of its own, so that its peak is its own.
//   bench_hexparts [parts ...]
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <fcntl.h>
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

const char *statusName(HexReadResult::Status s)
{
    switch (s) {
    case HexReadResult::Ok: return "read";
    case HexReadResult::TooManyParts: return "refused, too many parts";
    default: return "refused";
    }
}

void measureReader(const char *what, Shape shape, int records)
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
    std::printf("reader, %-22s %8d parts %7.1f MiB text %9.1f ms %8.1f MiB beyond the text: %s\n", what,
                r.partCount, text.size() / 1048576.0, ms, (peakKiB() - before) / 1024.0, statusName(r.status));
    std::fflush(stdout);
    ::_exit(0);
}

// The built program in a child of its own, its output dropped: its exit code, wall time
// and peak resident memory.
void measureProgram(const char *what, const QString &dir, const QStringList &args, int parts, qint64 textBytes)
{
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(qPrintable(dir)) != 0)
            ::_exit(127);
        QList<QByteArray> bytes{QByteArray(TEBRIX_EXE)};
        for (const QString &a : args)
            bytes << a.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage u{};
    ::wait4(child, &status, 0, &u);
    std::printf("program, %-20s %8d parts %7.1f MiB text %9.1f ms %8.1f MiB peak, exit %d\n", what, parts,
                textBytes / 1048576.0, t.nsecsElapsed() / 1e6, u.ru_maxrss / 1024.0,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::fflush(stdout);
}

void measurePrograms(int parts)
{
    QTemporaryDir dir;
    const QByteArray text = fileText(Shape::OneByteParts, parts);
    for (const char *name : {"many.hex", "many.hexf"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return;
    }
    measureProgram("-c -p", dir.path(), {"-c", "-M", "NO", "-v", "3820", "-p", "many.hex"}, parts, text.size());
    measureProgram("--generateHexf", dir.path(), {"-v", "3820", "--generateHexf", "many.hex"}, parts, text.size());
    measureProgram("-w .hexf, no port", dir.path(), {"-w", "many.hexf"}, parts, text.size());
}

}  // namespace

int main(int argc, char **argv)
{
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000, 2968750};
    for (int n : sizes)
        measureReader("address records alone", Shape::AddressOnly, n);
    measureReader("address records alone", Shape::AddressOnly, kMaxHexParts + 1);
    for (int n : sizes)
        measureReader("one-byte parts", Shape::OneByteParts, n);
    for (int n : sizes)
        measureReader("16-byte parts", Shape::SixteenByteParts, n);
    for (int n : sizes)
        measurePrograms(n);
    return 0;
}
