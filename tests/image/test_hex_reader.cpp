// Intel-HEX reader: parts, gap fill, word padding, address records, joined files and the
// refusal of files that cannot be read faithfully.
#include <QtTest>

#include <QTemporaryDir>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "image/intelhex.h"

namespace {
const QString kFixtures = QStringLiteral(HEX_FIXTURES);
const QString k16 = QStringLiteral("000102030405060708090A0B0C0D0E0F");

QString ff(int n) { return QString(QStringLiteral("FF")).repeated(n); }

// "size|addr|data" per part, the form the table uses.
QStringList describe(const HexPackList &parts)
{
    QStringList out;
    for (const HexPackPtr &p : parts)
        out << p->getSize() + '|' + p->getAddr() + '|' + p->getData();
    return out;
}
}  // namespace

class HexReaderTest : public QObject {
    Q_OBJECT
private slots:
    void readsParts_data();
    void readsParts();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void expansionIsBounded_data();
    void expansionIsBounded();
    void missingFile();
    void splitLine();
    void memoryStaysNearTheLimit_data();
    void memoryStaysNearTheLimit();
    void onlyRegularFiles();
};

void HexReaderTest::readsParts_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("parts");

    QTest::newRow("extended linear address") << "linear.hex" << QStringList{"10|1FFF1838|" + k16};
    QTest::newRow("CR LF line ends") << "linear_crlf.hex" << QStringList{"10|1FFF1838|" + k16};
    QTest::newRow("forward gap filled") << "gap.hex" << QStringList{"30|11000000|" + k16 + ff(16) + k16};
    QTest::newRow("13 bytes padded to a word") << "pad13.hex"
        << QStringList{"10|11000000|000102030405060708090A0B0C" + ff(3)};
    // The first of two address records in a row closes a part of no byte at its value.
    QTest::newRow("two address records in a row") << "two_ext.hex"
        << QStringList{"0|00000000|", "4|1FFF1838|01020304"};
    // Before any address record a part lies in segment 0, at its first record's offset.
    QTest::newRow("data before any address record") << "no_ext.hex" << QStringList{"4|100|AABBCCDD"};
    QTest::newRow("first record at 1000 without an address record") << "no_ext_1000.hex"
        << QStringList{"14|1000|" + k16 + "AABBCCDD", "4|1FFF1838|01020304"};
    QTest::newRow("extended segment address") << "segment.hex" << QStringList{"4|10100|01020304"};
    QTest::newRow("end record alone") << "end_only.hex" << QStringList{"0||"};
    QTest::newRow("empty file") << "empty.hex" << QStringList{};
    QTest::newRow("offsets wrap at 64 KB in one part") << "wrap.hex"
        << QStringList{"20|0000FFF0|" + k16 + k16};
    QTest::newRow("joined files keep both parts") << "joined.hex"
        << QStringList{"4|1FFF1838|01020304", "4|11005000|05060708"};
    QTest::newRow("data after end starts a fresh part") << "after_end.hex"
        << QStringList{"4|1FFF1838|01020304", "4|40|09090909"};
    QTest::newRow("start address record skipped, gap still filled") << "start_addr.hex"
        << QStringList{"c|1FFF1000|01020304" + ff(4) + "05060708"};
    QTest::newRow("lower-case digits keep their case") << "lowercase.hex"
        << QStringList{"4|1fff1838|abcdef01"};
    QTest::newRow("blank lines ignored") << "blank_lines.hex" << QStringList{"4|1FFF1838|01020304"};
}

void HexReaderTest::readsParts()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, parts);
    const HexReadResult r = readHexFile(kFixtures + '/' + fixture);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(describe(r.parts), parts);
}

void HexReaderTest::refusesBadFiles_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    QTest::newRow("character that is not hex") << "bad_digit.hex" << 2 << "not a hex record";
    QTest::newRow("count disagrees with length") << "bad_count.hex" << 2 << "byte count 17";
    QTest::newRow("record cut short") << "short_record.hex" << 2 << "disagrees with the record length";
    QTest::newRow("wrong checksum") << "bad_checksum.hex" << 2 << "checksum 00 is wrong, expected 28";
    QTest::newRow("line without colon") << "no_colon.hex" << 2 << "no leading ':'";
    QTest::newRow("record going backwards") << "backwards.hex" << 3 << "overlaps or lies below";
    QTest::newRow("overlapping records") << "overlap.hex" << 3 << "overlaps or lies below";
    QTest::newRow("file cut before its end record") << "no_end.hex" << 2 << "without an end record";
    QTest::newRow("address record of one byte") << "bad_ext.hex" << 1 << "instead of 2";
    QTest::newRow("record type 06") << "type06.hex" << 3 << "unknown record type 06";
    // The NUL is refused where it stands, not taken as the end of the file.
    QTest::newRow("NUL before a joined file") << "nul.hex" << 4 << "a NUL byte at column 1";
}

void HexReaderTest::refusesBadFiles()
{
    QFETCH(QString, fixture);
    QFETCH(int, line);
    QFETCH(QString, reason);
    const QString path = kFixtures + '/' + fixture;
    const HexReadResult r = readHexFile(path);
    QCOMPARE(r.status, HexReadResult::BadRecord);
    QVERIFY(r.parts.isEmpty());
    QCOMPARE(r.errorLine, line);
    QVERIFY2(r.error.startsWith(path + QStringLiteral(" line %1: ").arg(line)), qPrintable(r.error));
    QVERIFY2(r.error.contains(reason), qPrintable(r.error));
}

// Parts of one byte at 0000 and one at FFFF each fill to 64 KB: 256 of them make exactly
// 16 MiB, which is read; one more is refused before the reader fills it.
void HexReaderTest::expansionIsBounded_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("read");
    QTest::newRow("16 MiB") << 256 << true;
    QTest::newRow("16 MiB and 64 KB") << 257 << false;
}

void HexReaderTest::expansionIsBounded()
{
    QFETCH(int, parts);
    QFETCH(bool, read);
    QByteArray text;
    for (int i = 0; i < parts; ++i) {
        text += hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(0x1000 + i, 16)));
        text += hexRecord(0, 0x0000, QByteArray(1, '\x11')) + hexRecord(0, 0xFFFF, QByteArray(1, '\x22'));
    }
    text += hexEndRecord();
    const HexReadResult r = readHexBytes(text, QStringLiteral("crafted.hex"));
    QCOMPARE(r.ok(), read);
    if (read) {
        QCOMPARE(r.parts.size(), parts);
        QCOMPARE(r.parts.last()->getSize(), QStringLiteral("10000"));
    } else {
        QVERIFY(r.parts.isEmpty());
        QCOMPARE(r.errorLine, 3 * 256 + 2);  // the first data record of part 257
        QVERIFY2(r.error.contains("more than 16 MiB"), qPrintable(r.error));
    }
}

void HexReaderTest::missingFile()
{
    const HexReadResult r = readHexFile(kFixtures + QStringLiteral("/does_not_exist.hex"));
    QCOMPARE(r.status, HexReadResult::OpenFailed);
    QCOMPARE(r.error, QStringLiteral("Cannot open HEX file"));
    QVERIFY(r.parts.isEmpty());
}

void HexReaderTest::splitLine()
{
    QCOMPARE(splitHexLine(QStringLiteral(":0418380001020304C2")),
             (QStringList{"04", "1838", "00", "01020304"}));
    // A line too short for its fields gives short or empty fields.
    QCOMPARE(splitHexLine(QStringLiteral(":04183")), (QStringList{"04", "183", "", ""}));
}

// Files far over the image limit are refused with memory near that limit, whatever their
// size: a child process reads them with its address space bounded (the memory it has at
// the start and the budget), where a read that held the file several times over, or read
// it whole before judging it, would fail to allocate and end the child.
void HexReaderTest::memoryStaysNearTheLimit_data()
{
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<QString>("said");
    QTest::newRow("1 GiB, sparse") << (qint64(1) << 30) << "the file is too large";
    // 16-byte records: 22.5 MiB of data, refused by the reader's image limit.
    QTest::newRow("just below the text limit") << kMaxHexTextBytes - 4096 << "more than 16 MiB";
}

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ASAN 1
#endif
#endif

void HexReaderTest::memoryStaysNearTheLimit()
{
#ifdef VELMORA_ASAN
    QSKIP("AddressSanitizer reserves its shadow memory: no address-space limit fits it");
#endif
#ifdef Q_OS_LINUX
    QFETCH(qint64, fileBytes);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.hex"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (fileBytes > kMaxHexTextBytes) {
            QVERIFY(f.resize(fileBytes));
        } else {
            QByteArray chunk;
            quint32 address = 0;
            while (f.size() + 2 * 1024 * 1024 < fileBytes) {
                chunk.clear();
                for (int i = 0; i < 4096; ++i, address += 16) {
                    if ((address & 0xFFFF) == 0)
                        chunk += hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(address >> 16, 16).rightJustified(4, '0')));
                    chunk += hexRecord(0, quint16(address), QByteArray(16, char(address >> 4)));
                }
                QCOMPARE(f.write(chunk), qint64(chunk.size()));
            }
            f.write(hexEndRecord());
        }
    }
    // What the child holds at the start (Qt, the test), in bytes.
    auto addressSpace = [] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        return statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(0).toLongLong() * ::getpagesize()
                                               : qint64(0);
    };
    const qint64 budget = qint64(256) << 20;  // twice the text limit and more
    std::fflush(stdout);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = rlim_t(addressSpace() + budget);
        ::setrlimit(RLIMIT_AS, &lim);
        // Out of memory ends the child with its own code, not through the test's handlers.
        try {
            const HexReadResult r = readHexFile(path);
            ::_exit(!r.ok() && r.error.contains(said) ? 0 : 3);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
             qPrintable(QStringLiteral("the child %1 %2").arg(WIFEXITED(status) ? "exited with" : "ended by signal")
                            .arg(WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status))));
#else
    QSKIP("address-space limits are a Linux test here");
#endif
}

// A FIFO named as an image is refused at once, without waiting for a writer; a link to a
// device is refused before a byte is read.
void HexReaderTest::onlyRegularFiles()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.hex"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString zero = dir.filePath(QStringLiteral("zero.hex"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString &path : {fifo, zero}) {
        // A hang would end the test by CTest's time-out: the read must not wait.
        const HexReadResult r = readHexFile(path);
        QCOMPARE(r.status, HexReadResult::ReadFailed);
        QVERIFY2(r.error.endsWith(QStringLiteral("it is not a regular file")), qPrintable(r.error));
    }
#endif
}

QTEST_GUILESS_MAIN(HexReaderTest)
#include "test_hex_reader.moc"
