// Files of many address records: the reader keeps a part per address record's run of data,
// an empty one for an address record no data follows, each part's bytes where srec_cat
// puts them; a file of more parts than an image holds is refused by its count before any
// part is kept.
#include <QtTest>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "image/hexvariants.h"
#include "image/intelhex.h"

#ifdef Q_OS_LINUX
#include "cappedchild.h"
#endif

namespace {

QByteArray upperDigits(quint32 address) { return QByteArray::number(address >> 16, 16).rightJustified(4, '0'); }
QByteArray linearRecord(quint32 address) { return hexRecord(4, 0, QByteArray::fromHex(upperDigits(address))); }
QByteArray segmentRecord(quint32 segment)
{
    return hexRecord(2, 0, QByteArray::fromHex(QByteArray::number(segment, 16).rightJustified(4, '0')));
}

QByteArray pattern(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(seed * 31 + i * 7);
    return b;
}

// A part as the file gives it, worked out from the text written: its address text, and
// its bytes with the holes between its records and the padding to a word filled with FF.
struct Part {
    QString addr;
    QByteArray bytes;
};

QByteArray padded(QByteArray bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.append('\xFF');
    return bytes;
}

// The address text of a part opened by an extended linear address record: its four digits
// and those of the next line's address field, as text.
QString linearText(quint32 upper, quint16 nextOffset)
{
    return QString::fromLatin1(QByteArray::number(upper, 16).rightJustified(4, '0').toUpper() +
                               QByteArray::number(nextOffset, 16).rightJustified(4, '0').toUpper());
}

// srec_cat's reading of a text, given as one file (it stops at an end record), over the
// ranges given alone (FF where they hold nothing): the bytes by address, from the
// S-records it writes, so only the bytes the parts cover are ever filled.
bool srecBytes(const QByteArray &text, const QList<QPair<quint32, quint32>> &ranges, QHash<quint32, char> *out,
               QString *error)
{
    const QString srec = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.hex"));
    QByteArray joined = text;
    joined.replace(hexEndRecord(), QByteArray()).append(hexEndRecord());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(joined) != joined.size())
        return false;
    f.close();
    QStringList span;
    for (const auto &r : ranges)
        span << QString::number(r.first) << QString::number(r.second);
    QProcess p;
    p.start(srec, QStringList{path, "-Intel", "-fill", "0xFF"} + span + QStringList{"-crop"} + span +
                      QStringList{"-o", "-", "-Motorola"});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    for (const QByteArray &raw : p.readAllStandardOutput().split('\n')) {
        const QByteArray line = raw.trimmed();
        const int kind = line.size() > 2 && line[0] == 'S' ? line[1] - '0' : -1;
        if (kind < 1 || kind > 3)
            continue;  // header, counts and start records carry no bytes
        const int addrBytes = kind + 1;
        const QByteArray body = QByteArray::fromHex(line.mid(2));
        quint32 at = 0;
        for (int i = 0; i < addrBytes; ++i)
            at = at << 8 | quint8(body[1 + i]);
        for (int i = 1 + addrBytes; i < body.size() - 1; ++i)
            out->insert(at++, body[i]);
    }
    return true;
}

// Compares the reader's parts with the expected ones, and every part's bytes with what
// srec_cat holds at its address.
void compareParts(const QByteArray &text, const QList<Part> &expected, const QString &tag)
{
    const HexReadResult r = readHexBytes(text, QStringLiteral("many.hex"));
    QVERIFY2(r.ok(), qPrintable(tag + r.error));
    QCOMPARE(r.parts.size(), expected.size());
    QCOMPARE(r.partCount, expected.size());
    QList<QPair<quint32, quint32>> ranges;
    for (int i = 0; i < r.parts.size(); ++i) {
        const QByteArray bytes = padded(expected[i].bytes);
        QVERIFY2(r.parts[i]->getAddr() == expected[i].addr,
                 qPrintable(QStringLiteral("%1part %2 at %3, expected %4").arg(tag).arg(i).arg(r.parts[i]->getAddr(), expected[i].addr)));
        QCOMPARE(r.parts[i]->getSize(), QString::number(bytes.size(), 16));
        QVERIFY2(r.parts[i]->bytes() == bytes, qPrintable(QStringLiteral("%1part %2 bytes").arg(tag).arg(i)));
        if (!bytes.isEmpty())
            ranges.append({r.parts[i]->addrValue(), r.parts[i]->addrValue() + quint32(bytes.size())});
    }

    // The same file judged without keeping its parts says the same.
    HexReadOptions judgeOnly;
    judgeOnly.keepParts = false;
    const HexReadResult judged = readHexBytes(text, QStringLiteral("many.hex"), LineMap(), judgeOnly);
    QVERIFY(judged.ok() && judged.parts.isEmpty());
    QCOMPARE(judged.partCount, r.partCount);
    QCOMPARE(judged.dataParts, r.dataParts);

    if (QStandardPaths::findExecutable(QStringLiteral("srec_cat")).isEmpty() || ranges.isEmpty())
        return;
    QHash<quint32, char> image;
    QString error;
    QVERIFY2(srecBytes(text, ranges, &image, &error), qPrintable(tag + error));
    for (const HexPackPtr &part : r.parts) {
        const QByteArray bytes = part->bytes();
        QByteArray there(bytes.size(), '\0');
        for (int i = 0; i < bytes.size(); ++i) {
            QVERIFY2(image.contains(part->addrValue() + quint32(i)), qPrintable(tag + part->getAddr()));
            there[i] = image.value(part->addrValue() + quint32(i));
        }
        QVERIFY2(there == bytes, qPrintable(tag + QStringLiteral("srec_cat holds other bytes at ") + part->getAddr()));
    }
}

// A random file and the parts it gives as they are written: parts opened by linear or
// segment address records, some of no data, repeated address records, an address record
// no data follows before the end record, start-address records before it, and files
// joined behind one another. Parts with bytes never share an address, so srec_cat reads
// them as one image.
struct RandomFile {
    QByteArray text;
    QList<Part> parts;
};

RandomFile randomFile(QRandomGenerator &rng)
{
    RandomFile f;
    quint32 linear = 0x11000000u + 0x10000u * rng.bounded(16);  // where the next linear part may start
    quint32 segmented = 0x20000u + 0x100u * rng.bounded(64);       // and the next segment part
    const int files = 1 + int(rng.bounded(3));
    for (int file = 0; file < files; ++file) {
        // Before any address record, a part of segment 0 (the first file only: srec_cat
        // reads the files as one, where an earlier address record would still hold).
        if (file == 0 && rng.bounded(4) == 0) {
            const quint16 offset = quint16(0x100u * (1 + rng.bounded(0x40)));
            const QByteArray bytes = pattern(1 + int(rng.bounded(16)), int(rng.generate() & 0xFF));
            f.text += hexRecord(0, offset, bytes);
            f.parts.append({QString::number(offset, 16), bytes});
        }
        const int parts = 1 + int(rng.bounded(8));
        for (int k = 0; k < parts; ++k) {
            const bool segment = rng.bounded(4) == 0;
            // Address records no data follows: each closes an empty part at its own value
            // and the next line's address field (0000 for an address record).
            const int empties = rng.bounded(3) == 0 ? 1 + int(rng.bounded(3)) : 0;
            for (int e = 0; e < empties; ++e) {
                if (rng.bounded(2)) {
                    const quint32 upper = 0x1000u + rng.bounded(0xF000);
                    f.text += linearRecord(upper << 16);
                    f.parts.append({linearText(upper, 0), QByteArray()});
                } else {
                    const quint32 seg = rng.bounded(0x10000);
                    f.text += segmentRecord(seg);
                    f.parts.append({QString::number(seg * 16, 16), QByteArray()});
                }
            }
            // A part: its records in address order, with holes between some.
            const int records = int(rng.bounded(4));  // none: an empty part of its own
            quint32 start;
            quint16 offset;
            if (segment) {
                const quint32 seg = segmented >> 4;
                start = segmented;
                offset = 0;
                f.text += segmentRecord(seg);
            } else {
                start = linear;
                offset = quint16(start & 0xFFFF);
                f.text += linearRecord(start);
            }
            QByteArray bytes;
            quint16 at = offset;
            for (int i = 0; i < records; ++i) {
                if (i > 0 && rng.bounded(3) == 0) {
                    const int hole = 1 + int(rng.bounded(40));
                    bytes.append(QByteArray(hole, '\xFF'));
                    at = quint16(at + hole);
                }
                const QByteArray chunk = pattern(1 + int(rng.bounded(16)), int(rng.generate() & 0xFF));
                f.text += hexRecord(0, at, chunk);
                bytes += chunk;
                at = quint16(at + chunk.size());
            }
            // The address text takes the next line's address field: the first record's
            // offset, or 0000 when an address or end record comes next.
            const quint16 nextField = records > 0 ? offset : 0;
            const QString addr = segment ? QString::number((start >> 4) * 16 + nextField, 16)
                                         : linearText(start >> 16, nextField);
            f.parts.append({addr, bytes});
            const quint32 used = quint32(padded(bytes).size()) + 4 * rng.bounded(8);
            if (segment)
                segmented = (segmented + used + 0xF) & ~0xFu;  // the next segment on a paragraph
            else
                linear = (linear + used + 0x3F) & ~0x3Fu;  // stays well inside its 64 KB
            if (!segment && (linear & 0xFFFF) > 0xF000)
                linear = (linear & 0xFFFF0000u) + 0x10000u;
        }
        // An address record no data follows before the end: an empty part too.
        if (rng.bounded(2)) {
            const quint32 upper = 0x1000u + rng.bounded(0xF000);
            f.text += linearRecord(upper << 16);
            f.parts.append({linearText(upper, 0), QByteArray()});
        }
        // A start address, as linkers write it, carries nothing for the image.
        if (rng.bounded(3) == 0)
            f.text += hexRecord(5, 0, QByteArray::fromHex("1FFF1839"));
        f.text += hexEndRecord();
    }
    return f;
}

}  // namespace

Q_DECLARE_METATYPE(QList<Part>)

class HexPartsTest : public QObject {
    Q_OBJECT
private slots:
    void partsWhereSrecCatPutsThem_data();
    void partsWhereSrecCatPutsThem();
    void randomFilesAsTheyAreWritten();
    void morePartsThanAllowedAreCountedFirst_data();
    void morePartsThanAllowedAreCountedFirst();
    void addressRecordsAloneTakeNothing();
};

void HexPartsTest::partsWhereSrecCatPutsThem_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<Part>>("parts");

    {
        // Some tools open every record with an address record: a part each, contiguous.
        QByteArray text;
        QList<Part> parts;
        for (int i = 0; i < 2000; ++i) {
            const quint32 a = 0x11004000u + 16u * quint32(i);
            text += linearRecord(a) + hexRecord(0, quint16(a), pattern(16, i));
            parts.append({linearText(a >> 16, quint16(a)), pattern(16, i)});
        }
        QTest::newRow("an address record before every record") << text + hexEndRecord() << parts;
    }
    {
        // Runs of address records that open nothing: an empty part each, at the record's
        // value (the next line, an address record too, has the address field 0000).
        // Parts of 13 bytes filled to a word.
        QByteArray text;
        QList<Part> parts;
        for (int i = 0; i < 300; ++i) {
            const quint32 a = 0x11000000u + 0x100u * quint32(i);
            for (int k = 0; k < 4; ++k) {
                text += linearRecord(0x1FFF0000u + 0x10000u * quint32(k));
                parts.append({linearText(0x1FFFu + quint32(k), 0), QByteArray()});
            }
            text += linearRecord(a) + hexRecord(0, quint16(a), pattern(5, i)) + hexRecord(0, quint16(a + 5), pattern(8, i + 1));
            parts.append({linearText(a >> 16, quint16(a)), pattern(5, i) + pattern(8, i + 1)});
        }
        text += linearRecord(0x11FF0000);  // nothing follows it but the end
        parts.append({QStringLiteral("11FF0000"), QByteArray()});
        QTest::newRow("empty address records between and after parts") << text + hexEndRecord() << parts;
    }
    {
        QByteArray text;
        QList<Part> parts;
        for (int i = 0; i < 500; ++i) {
            const quint32 a = 0x20000u + 0x40u * quint32(i);
            text += segmentRecord(a >> 4) + hexRecord(0, 0, pattern(8, i));
            parts.append({QString::number(a, 16), pattern(8, i)});
        }
        QTest::newRow("a segment record before every record") << text + hexEndRecord() << parts;
    }
    {
        // A boot loader and an application joined, each of many address records given
        // twice: the first of each pair closes an empty part.
        QByteArray text;
        QList<Part> parts;
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 200; ++i) {
                const quint32 a = (half ? 0x11010000u : 0x1FFF1000u) + 0x20u * quint32(i);
                text += linearRecord(a) + linearRecord(a) + hexRecord(0, quint16(a), pattern(20, i + half));
                parts.append({linearText(a >> 16, 0), QByteArray()});
                parts.append({linearText(a >> 16, quint16(a)), pattern(20, i + half)});
            }
            text += hexEndRecord();
        }
        QTest::newRow("joined files") << text << parts;
    }
    {
        // The forms a single address record no data follows takes: before the end record,
        // before a start address, and a file of it alone.
        const QByteArray data = linearRecord(0x11010000) + hexRecord(0, 0, pattern(6, 1));
        const QList<Part> dataPart{{QStringLiteral("11010000"), pattern(6, 1)}};
        QTest::newRow("trailing address record") << data + linearRecord(0x11020000) + hexEndRecord()
                                                 << dataPart + QList<Part>{{QStringLiteral("11020000"), {}}};
        QTest::newRow("trailing address record, then a start address")
            << data + linearRecord(0x11020000) + hexRecord(5, 0, QByteArray::fromHex("11010001")) + hexEndRecord()
            << dataPart + QList<Part>{{QStringLiteral("11020000"), {}}};
        QTest::newRow("trailing segment record") << data + segmentRecord(0x1234) + hexEndRecord()
                                                 << dataPart + QList<Part>{{QStringLiteral("12340"), {}}};
        QTest::newRow("repeated address record first")
            << linearRecord(0x11010000) + data + hexEndRecord()
            << QList<Part>{{QStringLiteral("11010000"), {}}} + dataPart;
        QTest::newRow("address record alone") << linearRecord(0x11020000) + hexEndRecord()
                                              << QList<Part>{{QStringLiteral("11020000"), {}}};
    }
}

// The expected parts come from the input as written; srec_cat reads the same file, fills
// with FF where it gives nothing within the parts, and must hold each part's bytes at the
// part's address.
void HexPartsTest::partsWhereSrecCatPutsThem()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<Part>, parts);
    compareParts(text, parts, QString());
}

// Seeded random files, each read against the parts it was written as and against srec_cat.
// HEXPARTS_SEED repeats a run.
void HexPartsTest::randomFilesAsTheyAreWritten()
{
    const QByteArray given = qgetenv("HEXPARTS_SEED");
    const quint32 seed = given.isEmpty() ? QRandomGenerator::global()->generate() : given.toUInt(nullptr, 0);
    qInfo("HEXPARTS_SEED=%u", seed);
    QRandomGenerator rng(seed);
    for (int n = 0; n < 50; ++n) {
        const RandomFile f = randomFile(rng);
        compareParts(f.text, f.parts, QStringLiteral("seed %1, file %2: ").arg(seed).arg(n));
        if (QTest::currentTestFailed())
            return;
    }
}

void HexPartsTest::morePartsThanAllowedAreCountedFirst_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("allowed");
    QTest::newRow("as many as allowed") << 33 << 33;
    QTest::newRow("one more") << 34 << 33;
    QTest::newRow("address records alone") << 40 << 33;
}

// A file of more parts than the read allows is refused naming its count, whether its parts
// would be kept or only judged; one of as many is read.
void HexPartsTest::morePartsThanAllowedAreCountedFirst()
{
    QFETCH(int, parts);
    QFETCH(int, allowed);
    const bool empty = QByteArray(QTest::currentDataTag()).startsWith("address");
    QByteArray text;
    for (int i = 0; i < parts; ++i) {
        const quint32 a = 0x11010000u + 0x10000u * quint32(i);
        text += linearRecord(a) + (empty ? QByteArray() : hexRecord(0, 0, pattern(1, i)));
    }
    text += hexEndRecord();
    for (const bool keep : {true, false}) {
        HexReadOptions o;
        o.maxParts = allowed;
        o.partsHolder = QStringLiteral("the table");
        o.keepParts = keep;
        const HexReadResult r = readHexBytes(text, QStringLiteral("many.hex"), LineMap(), o);
        QCOMPARE(r.partCount, parts);
        if (parts <= allowed) {
            QVERIFY2(r.ok(), qPrintable(r.error));
            QCOMPARE(r.parts.size(), keep ? parts : 0);
            continue;
        }
        QCOMPARE(r.status, HexReadResult::TooManyParts);
        QVERIFY(r.parts.isEmpty());
        QCOMPARE(r.error, QStringLiteral("many.hex gives %1 parts; the table holds 33 at most").arg(parts));
    }
}

// Millions of address records and nothing else: refused as more parts than an image holds,
// with memory near the file's own text. Each record is an empty part; kept, they would
// take several times the text, and the child would run out of its budget.
void HexPartsTest::addressRecordsAloneTakeNothing()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves its shadow memory: no address-space limit fits it");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("AddressSanitizer reserves its shadow memory: no address-space limit fits it");
#endif
#endif
#ifdef Q_OS_LINUX
    constexpr int kRecords = kMaxHexParts + 1;  // a part each, the last closed by the end record
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("addresses.hex"));
    const QByteArray record = linearRecord(0x11000000);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray chunk = record.repeated(10000);
        int written = 0;
        for (; written + 10000 <= kRecords; written += 10000)
            QCOMPARE(f.write(chunk), qint64(chunk.size()));
        QCOMPARE(f.write(record.repeated(kRecords - written)), qint64(record.size()) * (kRecords - written));
        QVERIFY(f.write(hexEndRecord()) > 0);
    }
    const qint64 text = qint64(kRecords) * record.size();
    // The text itself, once more for a copy in passing, and some room.
    const int ended = CappedChild::run(2 * text + (qint64(32) << 20), [&] {
        const HexReadResult r = HexVariants::readImageFile(path);
        return r.status == HexReadResult::TooManyParts && r.partCount == kRecords
            && r.error.endsWith(QStringLiteral(" gives %1 parts; an image holds %2 at most").arg(kRecords).arg(kMaxHexParts));
    });
    QCOMPARE(ended, 0);
#else
    QSKIP("address-space limits are a Linux test here");
#endif
}

QTEST_GUILESS_MAIN(HexPartsTest)
#include "test_hex_parts.moc"
