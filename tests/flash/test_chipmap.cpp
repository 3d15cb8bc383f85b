// The chip map's rules on their own: where an address lands on each model (the flash's
// window and its offsets as one byte, the OTP and RAM windows, the records' flash field),
// which set of writes is refused and why, the header fields the writers send, and the
// cells no erase covers.
#include <QtTest>

#include "flash/chipmap.h"
#include "flash/writemap.h"

using namespace chipmap;

// Checks address placement and write planning in memory, with no chip or port. The placement rows
// go to Layout::place alone; the judgement rows fill a ChipMap with an image and loose words and
// compare the line judge returns. The later tests call judge first and then read header fields,
// flash ranges or the cells still to be checked from the same map. The last one gets its maps from
// writemap::build, changing one Sources value at a time to see which writes drop out.
Q_DECLARE_METATYPE(HexPackList)

namespace {

// The address becomes eight hex digits, so 0x30f0 is passed as 000030f0; the fill byte plays no
// part in the checks.
HexPackPtr part(quint32 address, int size)
{
    return HexPackPtr::create(HexPack::fromBytes(QString::number(address, 16).rightJustified(8, '0'),
                                                 QByteArray(size, '\x5a')));
}

}  // namespace

class TestChipMap : public QObject {
    Q_OBJECT

private slots:
    void placement_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<quint64>("flashSize");
        QTest::addColumn<quint32>("address");
        QTest::addColumn<quint32>("size");
        QTest::addColumn<int>("form");    // Form
        // A refused row's offset is never compared, so its 0 is only a filler.
        QTest::addColumn<int>("region");  // Region, or -1: refused
        QTest::addColumn<quint32>("offset");
        const int field = int(Form::FlashField), whole = int(Form::Address);
        const int flash = int(Region::Flash), otp = int(Region::Otp), ram = int(Region::Ram);
        QTest::newRow("3820 window") << 2 << quint64(0x80000) << 0x11003000u << 0x100u << field << flash << 0x3000u;
        QTest::newRow("3820 offset") << 2 << quint64(0x80000) << 0x3000u << 0x100u << field << flash << 0x3000u;
        // Offset 0x7fffc plus 4 is exactly 0x80000, so the span still fits; the next row's 8 bytes
        // would end at 0x80004.
        QTest::newRow("3820 last byte") << 2 << quint64(0x80000) << 0x1107fffcu << 4u << field << flash << 0x7fffcu;
        QTest::newRow("3820 past the end") << 2 << quint64(0x80000) << 0x1107fffcu << 8u << field << -1 << 0u;
        // The reported size decides, not the model alone: offset 0x10000 is the first byte past a
        // flash of 0x10000.
        QTest::newRow("3820 past the reported size") << 2 << quint64(0x10000) << 0x11010000u << 4u << field << -1 << 0u;
        QTest::newRow("3820 no window") << 2 << quint64(0x80000) << 0x30000000u << 4u << field << -1 << 0u;
        // Keeping only the low six digits would turn this address into 003000, a good offset, so
        // the whole address has to be judged before it is cut.
        QTest::newRow("3820 cut field would be 0x3000") << 2 << quint64(0x80000) << 0x01003000u << 4u << field << -1 << 0u;
        QTest::newRow("3820 has no RAM region") << 2 << quint64(0x80000) << 0x1FFF1838u << 4u << whole << -1 << 0u;
        // The same address is flash through the record field and refused as a whole address in the
        // next row, so the form matters as much as the model.
        QTest::newRow("3860 image window") << 6 << quint64(0x80000) << 0x10011000u << 4u << field << flash << 0x11000u;
        QTest::newRow("3860 words: no image window") << 6 << quint64(0x80000) << 0x10011000u << 4u << whole << -1 << 0u;
        QTest::newRow("3856 OTP") << 4 << quint64(0x1000000) << 0x1FFF8100u << 0x100u << whole << otp << 0x100u;
        // It starts inside the OTP window at offset 0x3f00 but would end at 0x4100; a good start
        // is not enough.
        QTest::newRow("3856 OTP end") << 4 << quint64(0x1000000) << 0x1FFFBF00u << 0x200u << whole << -1 << 0u;
        QTest::newRow("3856 RAM") << 4 << quint64(0x1000000) << 0x1FFE4000u << 0x100u << whole << ram << 0x4000u;
        QTest::newRow("3856 OTP not through the field") << 4 << quint64(0x1000000) << 0x1FFF8100u << 4u << field << -1
                                                        << 0u;
        // 0x20100 would also fit as a plain offset into this 0x80000 flash, so the OTP window has
        // to be tried first.
        QTest::newRow("3836 OTP window before the offsets") << 8 << quint64(0x80000) << 0x20100u << 4u << whole << otp
                                                            << 0x100u;
        QTest::newRow("3830 no flash") << 5 << quint64(0) << 0x11003000u << 4u << whole << -1 << 0u;
        // A size of 0 does not refuse everything: model 0 still takes offsets up to the last word
        // below 0x1000000, while model 5 in the row above has no flash to land in.
        QTest::newRow("unknown size: the window's reach") << 0 << quint64(0) << 0x11FFFFFCu << 4u << field << flash
                                                          << 0xFFFFFCu;
        QTest::newRow("no model") << -1 << quint64(0x80000) << 0x11000000u << 4u << whole << -1 << 0u;
    }

    void placement()
    {
        QFETCH(int, model);
        QFETCH(quint64, flashSize);
        QFETCH(quint32, address);
        QFETCH(quint32, size);
        QFETCH(int, form);
        QFETCH(int, region);
        QFETCH(quint32, offset);
        Span at;
        QString why;
        const bool placed = Layout(model, flashSize).place(address, size, Form(form), &at, &why);
        QCOMPARE(placed, region >= 0);
        // A refusal must give its reason, and the span holds nothing to compare then.
        if (!placed) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QCOMPARE(int(at.region), region);
        QCOMPARE(at.offset, offset);
        QCOMPARE(at.size, size);
    }

    // Which set of writes the map refuses; each row one rule.
    void judgement_data()
    {
        // QFETCH can read this column because HexPackList is declared as a metatype above.
        QTest::addColumn<HexPackList>("image");
        // Address and size are both hex, so a size of 10 means 16 bytes.
        QTest::addColumn<QStringList>("words");  // "kind address size": P pack words, M pack MAC, C --mac, D dump
        QTest::addColumn<QString>("refusal");    // part of the line; empty: taken
        // The image ends at 0x110030ff and the words begin at the next byte; touching is no
        // overlap.
        QTest::newRow("image beside words") << HexPackList{part(0x11003000, 0x100)} << QStringList{"P 11003100 8"}
                                            << QString();
        QTest::newRow("touching parts") << HexPackList{part(0x11003000, 0x100), part(0x11003100, 0x10)} << QStringList()
                                        << QString();
        // Comparing the addresses as given would miss this: 0x30f0 is a bare offset, and it falls
        // in the first part's 0x3000-0x30ff once both are placed.
        QTest::newRow("parts over each other in two forms")
            << HexPackList{part(0x11003000, 0x100), part(0x30f0, 0x10)} << QStringList()
            << "over the image's part at 0x11003000";
        QTest::newRow("words over the image") << HexPackList{part(0x11003000, 0x100)} << QStringList{"P 30fc 4"}
                                              << "The words writes flash 0x30fc-0x30ff, over the image's part";
        QTest::newRow("pack MAC over the image") << HexPackList{part(0x11003ff8, 0x100)} << QStringList{"M 4000 8"}
                                                 << "over the image's part";
        // The dump words fill 0x5000-0x500f and the MAC 0x500c-0x5013, so they share four bytes,
        // well away from the image.
        QTest::newRow("--mac over a dump log's words") << HexPackList{part(0x11003000, 0x10)}
                                                       << QStringList{"D 11005000 10", "C 500c 8"} << "over the words";
        // No bytes overlap here; the set is refused because it holds two MACs.
        QTest::newRow("two MACs apart") << HexPackList{part(0x11003000, 0x10)}
                                        << QStringList{"M 4000 8", "C 11005000 8"} << "would both give this device a MAC";
        QTest::newRow("MAC in no region") << HexPackList{part(0x11003000, 0x10)} << QStringList{"C 30000000 8"}
                                          << "lies in no region of the QMX3820";
        // The part starts at offset 0x7ff00 and would end at 0x80100, 0x100 bytes too far.
        QTest::newRow("part past the flash") << HexPackList{part(0x1107ff00, 0x200)} << QStringList()
                                             << "runs past the end of the flash (0x80000 bytes)";
        // The end is 0x100000004, which would wrap to 4 in 32 bits and look like a small address.
        QTest::newRow("a write past the address space") << HexPackList() << QStringList{"P fffffffc 8"}
                                                        << "past the end of the address space";
    }

    void judgement()
    {
        QFETCH(HexPackList, image);
        QFETCH(QStringList, words);
        QFETCH(QString, refusal);
        // Every row is judged for model 2 with 0x80000 bytes of flash, which the expected texts
        // rely on.
        ChipMap map(Layout(2, 0x80000));
        map.addImage(image, Form::FlashField);
        for (const QString &w : words) {
            const QStringList f = w.split(' ');
            // A letter other than P, M or C counts as dump words.
            const Kind kind = f[0] == "P" ? Kind::PackWords : f[0] == "M" ? Kind::PackMac
                              : f[0] == "C" ? Kind::Mac : Kind::DumpWords;
            map.addWords(kind, f[1].toUInt(nullptr, 16), f[2].toUInt(nullptr, 16), QStringLiteral("The words"));
        }
        const QString line = map.judge();
        // An empty refusal is tested apart, since contains with an empty string is true for any
        // line.
        QVERIFY2(refusal.isEmpty() ? line.isEmpty() : line.contains(refusal), qPrintable(line));
        QCOMPARE(map.judged(), refusal.isEmpty());
    }

    // The header fields: a record's flash offset in six digits where the header carries
    // one, the whole address where it carries that, a plain image's placed offsets.
    void fields()
    {
        ChipMap cut(Layout(2, 0x80000));
        cut.addImage({part(0x11012000, 0x2000), part(0x3000, 0x10)}, Form::FlashField);
        QVERIFY(cut.judge().isEmpty());
        // In the flash field form both calls give six digits; in the whole address form below, the
        // flag gives eight padded digits and leaving it out gives none of the padding.
        QCOMPARE(cut.field(cut.writes().at(0), 0, true), QStringLiteral("012000"));
        QCOMPARE(cut.field(cut.writes().at(0), 0x1000), QStringLiteral("013000"));
        QCOMPARE(cut.field(cut.writes().at(1), 0, true), QStringLiteral("003000"));

        ChipMap whole(Layout(11, 0x80000));
        whole.addImage({part(0x30000, 0x1800)}, Form::Address);
        QVERIFY(whole.judge().isEmpty());
        QCOMPARE(whole.field(whole.writes().at(0), 0, true), QStringLiteral("00030000"));
        QCOMPARE(whole.field(whole.writes().at(0), 0x800), QStringLiteral("30800"));

        ChipMap plain(Layout(0, 0));
        // The parts' own 0x1FFF addresses do not reach the header: the first write goes to the
        // given 0x9000 and the second to 0xa000.
        plain.addPlainImage({part(0x1FFF4000, 0x100), part(0x1FFF0000, 0x1000)}, 0x9000);
        QVERIFY(plain.judge().isEmpty());
        QCOMPARE(plain.field(plain.writes().at(0), 0), QStringLiteral("9000"));
        QCOMPARE(plain.field(plain.writes().at(1), 0), QStringLiteral("a000"));
        QCOMPARE(plain.imageFlashRanges(), (QList<QPair<quint32, quint32>>{}));  // not a packed image's records
        QCOMPARE(cut.imageFlashRanges(), (QList<QPair<quint32, quint32>>{{0x12000, 0x2000}, {0x3000, 0x10}}));
    }

    // The cells a write lands on that no erase of the run covers: where a check of the
    // chip's cells comes in.
    void cellsNoEraseCovers()
    {
        writemap::Sources s;
        s.model = 2;
        s.flashSize = 0x80000;
        s.packed = {part(0x11003000, 0x100)};
        // The low and high words are neighbours and count as one write of 8 bytes at 0x9000.
        s.macLow = QStringLiteral("11009000");
        s.macHigh = QStringLiteral("11009004");
        s.macSource = QStringLiteral("--mac");
        // The first two words are adjacent and form one run at 0x20000-0x20007; the third starts
        // at 0x20010, after a gap.
        s.dumpWords = {{"11020000", "01020304"}, {"11020004", "05060708"}, {"11020010", "090a0b0c"}};
        ChipMap none = writemap::build(s);
        QVERIFY(none.judge().isEmpty());
        // The dump log's two runs of words are two writes, not one a word.
        QCOMPARE(none.writesOf(Kind::DumpWords).size(), 2);
        // The four are the image part, the MAC and the two runs of dump words, as nothing is
        // erased yet.
        QCOMPARE(none.cellsToJudge().size(), 4);

        s.imageSectors = true;  // the image's sector is erased with it: only the words are left
        ChipMap sectors = writemap::build(s);
        QVERIFY(sectors.judge().isEmpty());
        const QList<Span> left = sectors.cellsToJudge();
        // The image part drops out, which leaves the MAC at 0x9000 first and the two runs after
        // it.
        QCOMPARE(left.size(), 3);
        QCOMPARE(left.first().offset, 0x9000u);

        // Turned off again so that the next map depends on the listed spans alone.
        s.imageSectors = false;
        s.erased = {{0x9000, 0x1000}, {0x20000, 0x8}};  // the MAC's sector, and half the first run
        ChipMap spans = writemap::build(s);
        QVERIFY(spans.judge().isEmpty());
        const QList<Span> rest = spans.cellsToJudge();
        // The spans cover the MAC and all 8 bytes of the run at 0x20000, so the image part and the
        // run at 0x20010 are left.
        QCOMPARE(rest.size(), 2);
        QCOMPARE(rest.at(0).offset, 0x3000u);
        QCOMPARE(rest.at(1).offset, 0x20010u);
    }
};

// No window is made here, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(TestChipMap)
#include "test_chipmap.moc"
