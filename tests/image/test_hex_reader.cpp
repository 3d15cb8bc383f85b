// Intel-HEX reader: parts, gap fill, word padding, address records, joined files and the
// refusal of files that cannot be read faithfully.
#include <QtTest>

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

QTEST_GUILESS_MAIN(HexReaderTest)
#include "test_hex_reader.moc"
