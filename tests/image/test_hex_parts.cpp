// Files of many address records: the reader keeps a part per address record's run of data,
// each part's bytes where srec_cat puts them, and a part without a byte takes nothing.
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "image/hexvariants.h"
#include "image/intelhex.h"

#ifdef Q_OS_LINUX
#include "cappedchild.h"
#endif

namespace {

QByteArray linearRecord(quint32 address) { return hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(address >> 16, 16).rightJustified(4, '0'))); }

QByteArray pattern(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(seed * 31 + i * 7);
    return b;
}

// A part as the file gives it: where, and how many bytes before the padding to a word.
struct Expected {
    quint32 address;
    int bytes;
};

}  // namespace

Q_DECLARE_METATYPE(QVector<quint32>)

class HexPartsTest : public QObject {
    Q_OBJECT
private slots:
    void partsWhereSrecCatPutsThem_data();
    void partsWhereSrecCatPutsThem();
    void addressRecordsAloneTakeNothing();
};

void HexPartsTest::partsWhereSrecCatPutsThem_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVector<quint32>>("parts");  // address and byte count of each part, in turn

    {
        // Some tools open every record with an address record: a part each, contiguous.
        QByteArray text;
        QVector<quint32> parts;
        for (int i = 0; i < 2000; ++i) {
            const quint32 a = 0x11004000u + 16u * quint32(i);
            text += linearRecord(a) + hexRecord(0, quint16(a), pattern(16, i));
            parts << a << 16;
        }
        QTest::newRow("an address record before every record") << text + hexEndRecord() << parts;
    }
    {
        // Runs of address records that open nothing; parts of 13 bytes filled to a word.
        QByteArray text;
        QVector<quint32> parts;
        for (int i = 0; i < 300; ++i) {
            const quint32 a = 0x11000000u + 0x100u * quint32(i);
            for (int k = 0; k < 4; ++k)
                text += linearRecord(0x1FFF0000u + 0x10000u * quint32(k));
            text += linearRecord(a) + hexRecord(0, quint16(a), pattern(5, i)) + hexRecord(0, quint16(a + 5), pattern(8, i + 1));
            parts << a << 13;
        }
        text += linearRecord(0x11FF0000);  // nothing follows it but the end
        QTest::newRow("empty address records between and after parts") << text + hexEndRecord() << parts;
    }
    {
        QByteArray text;
        QVector<quint32> parts;
        for (int i = 0; i < 500; ++i) {
            const quint32 a = 0x20000u + 0x40u * quint32(i);
            text += hexRecord(2, 0, QByteArray::fromHex(QByteArray::number(a >> 4, 16).rightJustified(4, '0')))
                + hexRecord(0, 0, pattern(8, i));
            parts << a << 8;
        }
        QTest::newRow("a segment record before every record") << text + hexEndRecord() << parts;
    }
    {
        // A boot loader and an application joined, each of many address records.
        QByteArray text;
        QVector<quint32> parts;
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 200; ++i) {
                const quint32 a = (half ? 0x11010000u : 0x1FFF1000u) + 0x20u * quint32(i);
                text += linearRecord(a) + linearRecord(a) + hexRecord(0, quint16(a), pattern(20, i + half));
                parts << a << 20;
            }
            text += hexEndRecord();
        }
        QTest::newRow("joined files") << text << parts;
    }
}

// The expected parts come from the input as written; srec_cat reads the same file, fills
// with FF where it gives nothing, and must hold each part's bytes at the part's address.
void HexPartsTest::partsWhereSrecCatPutsThem()
{
    QFETCH(QByteArray, text);
    QFETCH(QVector<quint32>, parts);
    const HexReadResult r = readHexBytes(text, QStringLiteral("many.hex"));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.parts.size(), parts.size() / 2);
    quint32 lo = 0xFFFFFFFF, hi = 0;
    for (int i = 0; i < r.parts.size(); ++i) {
        const quint32 address = parts.at(2 * i), padded = (parts.at(2 * i + 1) + 3) & ~3u;
        QCOMPARE(r.parts[i]->addrValue(), address);
        QCOMPARE(r.parts[i]->sizeValue(), padded);
        QCOMPARE(r.parts[i]->getData().size(), int(2 * padded));
        lo = qMin(lo, address);
        hi = qMax(hi, address + padded);
    }

    const QString srec = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    if (srec.isEmpty())
        QSKIP("srec_cat not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.hex")), bin = dir.filePath(QStringLiteral("image.bin"));
    {
        // srec_cat stops at an end record: joined files are given to it as one.
        QByteArray joined = text;
        joined.replace(hexEndRecord(), QByteArray()).append(hexEndRecord());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(joined), qint64(joined.size()));
    }
    QProcess p;
    p.start(srec, {path, "-Intel", "-fill", "0xFF", QString::number(lo), QString::number(hi),
                   "-crop", QString::number(lo), QString::number(hi), "-offset", "-" + QString::number(lo), "-o", bin,
                   "-Binary"});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
    QFile f(bin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray image = f.readAll();
    QCOMPARE(quint32(image.size()), hi - lo);
    for (const HexPackPtr &part : r.parts)
        QCOMPARE(part->bytes(), image.mid(int(part->addrValue() - lo), int(part->sizeValue())));
}

// Millions of address records and nothing else: refused as holding no data, with memory
// near the file's own text. Each record once became a part of its own, several times its
// text; the child then ran out of its budget.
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
    constexpr int kRecords = 3000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("addresses.hex"));
    const QByteArray record = linearRecord(0x11000000);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray chunk = record.repeated(10000);
        for (int i = 0; i < kRecords / 10000; ++i)
            QCOMPARE(f.write(chunk), qint64(chunk.size()));
        QVERIFY(f.write(hexEndRecord()) > 0);
    }
    const qint64 text = qint64(kRecords) * record.size();
    // The text itself, once more for a copy in passing, and some room.
    const int ended = CappedChild::run(2 * text + (qint64(32) << 20), [&] {
        const HexReadResult r = HexVariants::readImageFile(path);
        return r.status == HexReadResult::NoData && r.error.endsWith(QLatin1String(" holds no data"));
    });
    QCOMPARE(ended, 0);
#else
    QSKIP("address-space limits are a Linux test here");
#endif
}

QTEST_GUILESS_MAIN(HexPartsTest)
#include "test_hex_parts.moc"
