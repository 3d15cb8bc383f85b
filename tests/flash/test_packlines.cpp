// Pack lines as a careless production line and a hostile file make them: a few hundred
// random mutations of one valid pack (cells widened, shortened, emptied; columns dropped,
// duplicated or moved onto another's address; control and non-Latin-1 characters; address
// spellings and letter case), each read by the pack reader, judged (the line alone, then
// where its words land beside an image on the chip's map) and written by the register
// writer into the simulated chip on a pseudo-terminal. The oracle reads the
// line's text itself by the pack format's rules: a line is either refused with nothing
// sent to the chip, or the chip holds exactly the words and efuse pairs the text says and
// no other word was written. The seed is printed; PACKLINES_SEED=<n> repeats a run.
#include <QtTest>

#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "flash/cfgpack.h"
#include "flash/packplan.h"
#include "flash/regwriter.h"
#include "flash/writemap.h"
#include "flashrig.h"

namespace {

constexpr int kModel = 2;  // a flash-offset model: its MAC goes to 0x4000/0x4004
constexpr quint32 kImage = 0x3000;
constexpr int kImageBytes = 0x40;
constexpr quint32 kFlashBytes = 0x80000;  // what the chip reports (capacity code 0x13)
constexpr quint32 kEfuseData = 0x4000f160;

struct Column {
    QString header, address, value;
};

const QList<Column> kBase = {
    {"id", "", "dev1"},
    {"mac", "4000-K", "001122334455"},
    {"efuse0", "FFFFFF00-K", "1ad1464d0531ba57"},
    {"efuse2", "FFFFFF02-K", "dad1464d0531ba57"},
    {"sec_key", "2808-M", "0102030405060708"},
    {"sec_plaintext", "2810-M", "00112233445566778899aabbccddeeff"},
    {"cfg", "7000-M", "aabbccdd11223344"},
    {"name", "7100-S", "AB"},
    {"g_sec_key", "FFF0-M", "ffeeddccbbaa99887766554433221100"},
    {"made", "", "2024"},
};

// What the text says the chip gets, worked out from the text alone.
struct Expected {
    bool refused = false;
    QString why;                               // the rule that refuses it (for a failure's message)
    QMap<int, QPair<quint32, quint32>> efuse;  // block -> word 0, word 1
    QMap<quint32, quint32> words;              // flash offset -> word
    QList<quint32> addresses;                  // every word address the write names
};

bool hexDigits(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]+$"));
    return re.match(s).hasMatch();
}

int ones(quint32 v)
{
    int n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

// Widths the sec file's layout gives the key area's columns, in bytes.
int keyWidth(quint32 offset)
{
    switch (offset) {
    case 0x2808: case 0x2908: return 8;
    case 0x2810: case 0x2820: case 0x2830: case 0x2910: case 0x2920: return 16;
    default: return 0;
    }
}

Expected oracle(const QStringList &headers, const QStringList &addresses, const QStringList &values)
{
    Expected e;
    auto refuse = [&e](const QString &why) {
        e.refused = true;
        e.why = why;
        e.efuse.clear();
        e.words.clear();
        e.addresses.clear();
        return e;
    };
    if (values.size() != headers.size())
        return refuse("the line has not one cell per column");
    struct Range {
        quint64 start, end;
    };
    QList<Range> ranges;
    auto place = [&](quint64 start, quint64 end, bool flash) -> QString {
        if (end > 0x100000000ull)
            return "a column past the end of the address space";
        for (const Range &r : ranges)
            if (start < r.end && r.start < end)
                return "two columns overlap";
        if (flash && end > kFlashBytes)
            return "a column in no region of the chip";
        if (flash && start < kImage + kImageBytes && kImage < end)
            return "a column lies over the image";
        if (flash && start < 0x3000 && 0x2800 < end && (start < 0x2800 || end > 0x3000))
            return "a column crosses the key area's bounds";
        ranges << Range{start, end};
        return QString();
    };
    for (int c = 0; c < headers.size(); ++c) {
        const QString addrCell = addresses.value(c);
        if (addrCell.isEmpty())
            continue;
        const QString a = addrCell.section('-', 0, 0), end = addrCell.section('-', 1);
        const QString v = values.at(c);
        const QString upper = a.toUpper();
        if (a.isEmpty() && end.isEmpty())
            continue;  // a label
        if (a.isEmpty())
            return refuse("an end without an address");
        if (upper == "FFF0" || upper == "FFF1")
            continue;  // the builder's keys, never written
        // Every address from FFFFFF on is an efuse block's, four of which exist.
        const bool efuse = upper.size() == 8 && upper.startsWith("FFFFFF0") && upper[7] >= '0' && upper[7] <= '3';
        if (upper.startsWith("FFFFFF") && !efuse)
            return refuse("an address of no efuse block");
        if (!efuse && a != "4000" && hexDigits(a) && a.size() <= 8
            && QList<quint32>{0x4000, 0x11004000, 0xFFF0, 0x1100FFF0}.contains(a.toUInt(nullptr, 16)))
            return refuse("the MAC's or a key tag's address spelled otherwise");
        if (v.isEmpty())
            return refuse("an empty cell");
        if (efuse) {
            const int block = upper[7].unicode() - '0';
            if (e.efuse.contains(block))
                return refuse("one efuse block twice");
            if (v.size() != 16 || !hexDigits(v))
                return refuse("an efuse cell of other than 16 digits");
            const quint32 w0 = v.left(8).toUInt(nullptr, 16), w1 = v.mid(8).toUInt(nullptr, 16);
            if ((ones(w0) + ones(w1)) % 2 == 0 || w1 > 0x3FFFFFFF)
                return refuse("no valid efuse pair");
            e.efuse.insert(block, {w0, w1});
            continue;
        }
        if (a == "4000") {
            QString mac = v;
            mac.remove(':');
            if (mac.size() != 12 || !hexDigits(mac))
                return refuse("a MAC of other than 12 digits");
            const QString why = place(0x4000, 0x4008, false);
            if (!why.isEmpty())
                return refuse(why);
            e.words[0x4000] = mac.mid(4).toUInt(nullptr, 16);
            e.words[0x4004] = mac.left(4).toUInt(nullptr, 16);
            e.addresses << 0x4000 << 0x4004;
            continue;
        }
        if (a.isEmpty() || a.size() > 8 || !hexDigits(a) || a.toUInt(nullptr, 16) % 4 != 0)
            return refuse("no word address");
        const quint32 address = a.toUInt(nullptr, 16);
        const quint32 offset = address >= 0x11000000 && address < 0x12000000 ? address - 0x11000000 : address;
        QByteArray bytes;
        if (end == "S") {
            for (const QChar ch : v) {
                if (ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() < 0xA0))
                    return refuse("a control character in a text");
                if (ch.unicode() > 0xFF)
                    return refuse("a character outside Latin-1");
            }
            if (keyWidth(offset) && v.size() != keyWidth(offset))
                return refuse("a key text of the wrong width");
            bytes = v.toLatin1();
        } else {
            if (!hexDigits(v))
                return refuse("no hex digits");
            if (keyWidth(offset) && v.size() != 2 * keyWidth(offset))
                return refuse("a key cell of the wrong width");
            const int whole = (v.size() + 7) / 8 * 8;
            // Short words are made whole: an M column's digits lead, another's trail.
            bytes = QByteArray::fromHex((end == "M" ? v.leftJustified(whole, '0') : v.rightJustified(whole, '0')).toLatin1());
        }
        bytes.append(QByteArray((4 - bytes.size() % 4) % 4, '\0'));
        const QString why = place(offset, quint64(offset) + bytes.size(), true);
        if (!why.isEmpty())
            return refuse(why);
        for (int i = 0; i < bytes.size(); i += 4) {
            // Each word goes as the number its eight digits (or four characters) read as.
            const quint32 word = quint32(quint8(bytes[i])) << 24 | quint32(quint8(bytes[i + 1])) << 16
                | quint32(quint8(bytes[i + 2])) << 8 | quint8(bytes[i + 3]);
            e.words[offset + i] = word;
            e.addresses << address + i;
        }
    }
    return e;
}

// A word at a flash offset, or the register a word beyond the flash went to.
quint32 chipWord(SimChip &sim, quint32 offset)
{
    if (qint64(offset) + 4 > sim.flashRef().size())
        return sim.reg(offset);
    const QByteArray b = sim.flash(offset, 4);
    return quint32(quint8(b[0])) | quint32(quint8(b[1])) << 8 | quint32(quint8(b[2])) << 16
        | quint32(quint8(b[3])) << 24;
}

class Mutator {
public:
    explicit Mutator(quint32 seed) : m_rng(seed) {}

    int below(int n) { return n > 0 ? int(m_rng.bounded(quint32(n))) : 0; }

    QString hex(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QString::number(below(16), 16);
        return s;
    }

    // One mutation of the columns (and, for a cut, of the data line alone).
    void mutate(QList<Column> &cols, int *cutCells)
    {
        if (cols.isEmpty())
            return;
        Column &c = cols[below(cols.size())];
        static const QStringList spellings = {"2808", "02808", "11002808", "0x2808", "2806", "27FC", "27fc",
                                              "2810", "11002810", "2FF8", "3000", "11003010", "4000", "7000",
                                              "ffffff00", "FfFfFf00", "FFFFFF01", "ffffff02", "FFFFFF03", "FFFFFF04",
                                              "FFFFFF0", "fffffff0", "", "04000", "11004000", "0FFF0", "fff0",
                                              "5000"};
        static const QStringList odd = {"\x01", "\x1b", "\x7f", QString(QChar(0xe9)), QString(QChar(0x20ac)),
                                        QString(QChar(0x4e2d)), ":"};
        switch (below(11)) {
        case 0:  // widened
            c.value += hex(1 + below(9));
            break;
        case 1:  // shortened at the front (leading zeros a spreadsheet drops) or the end
            if (below(2))
                c.value = c.value.mid(1 + below(3));
            else
                c.value.chop(1 + below(3));
            break;
        case 2:  // emptied
            c.value.clear();
            break;
        case 3:  // dropped
            cols.removeAt(below(cols.size()));
            break;
        case 4:  // duplicated, perhaps in another letter case
            cols.insert(below(cols.size() + 1), Column{c.header, below(2) ? c.address.toLower() : c.address, c.value});
            break;
        case 5: {  // moved onto another column's address
            const Column &other = cols.at(below(cols.size()));
            if (!other.address.isEmpty())
                c.address = other.address.section('-', 0, 0) + '-' + c.address.section('-', 1);
            break;
        }
        case 6:  // an odd character inside the cell
            c.value.insert(below(c.value.size() + 1), odd.at(below(odd.size())));
            break;
        case 7:  // another spelling of an address
            if (!c.address.isEmpty())
                c.address = spellings.at(below(spellings.size())) + '-' + c.address.section('-', 1);
            break;
        case 8:  // a long cell
            c.value = hex(8 * (1 + below(40)) + below(8));
            break;
        case 9:  // another efuse value: any pair, valid or not
            c.value = hex(16);
            break;
        case 10:  // the data line cut short
            *cutCells = 1 + below(2);
            break;
        }
    }

private:
    QRandomGenerator m_rng;
};

}  // namespace

class TestPackLines : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        receiveBuf.clear();
        waitingReply = true;  // the chip's answers go to the waits, as in an operation
        replyTimeout = 4000;  // a guard only: every wait ends on the answer
    }
    void randomLinesAgainstTheChip();
    void burnsComeLast_data();
    void burnsComeLast();
    void efuseReadBack_data();
    void efuseReadBack();
};

void TestPackLines::randomLinesAgainstTheChip()
{
    bool fixed = false;
    const quint32 seed = qEnvironmentVariableIntValue("PACKLINES_SEED", &fixed);
    const quint32 runSeed = fixed ? seed : QRandomGenerator::global()->generate();
    qInfo("pack line seed %u (PACKLINES_SEED=%u repeats this run)", runSeed, runSeed);
    Mutator m(runSeed);

    FlashRig rig;
    QVERIFY(rig.start(kModel, 2000000));
    rig.chip = kModel;
    const QByteArray image(kImageBytes, '\x5a');
    rig.sim.setFlash(kImage, image);
    packplan::PackTarget target;
    target.model = kModel;
    writemap::Sources written;
    written.model = kModel;
    written.flashSize = kFlashBytes;
    written.packed = {HexPackPtr::create(HexPack::fromBytes(QString::number(0x11000000 + kImage, 16), image))};

    int writtenLines = 0, refused = 0;
    for (int n = 0; n < 400; ++n) {
        QList<Column> cols = kBase;
        int cut = 0;
        const int changes = 1 + m.below(3);
        for (int i = 0; i < changes; ++i)
            m.mutate(cols, &cut);
        QStringList headers, addresses, values;
        for (const Column &c : cols) {
            headers << "#" + c.header;
            addresses << c.address;
            values << c.value;
        }
        for (int i = 0; i < cut && !values.isEmpty(); ++i)
            values.removeLast();
        const QString text = headers.join(',') + '\n' + addresses.join(',') + '\n' + values.join(',') + '\n';
        QStringList bare;
        for (const QString &h : headers)
            bare << h.mid(1);
        const Expected e = oracle(bare, addresses, values);
        const QByteArray shown = QString(text).toUtf8().toPercentEncoding(" ,#-:\n");
        const QByteArray context = "seed " + QByteArray::number(runSeed) + ", line " + QByteArray::number(n) + ": "
            + shown + " (oracle: " + (e.refused ? e.why.toUtf8() : QByteArray("written")) + ")";

        rig.sim.clearLog();
        rig.log.clear();
        RecordLog parseLog;
        const cfgpack::ParseResult r = cfgpack::parse(text, QStringLiteral("lot.csv"), parseLog);
        int result = 1;
        if (r.ok && r.lines.size() == 1) {
            const packplan::PackPlan plan = packplan::plan(r.lines.first(), target);
            written.pack = &plan;
            chipmap::ChipMap map = writemap::build(written);
            if (!plan.ok() || map.judge().isEmpty()) {
                RegWriter w(*rig.link, rig.log);
                result = w.writeConfig({}, &plan, kModel, false);
            }
        }
        if (e.refused) {
            QVERIFY2(result == 1, context.constData());
            QVERIFY2(rig.sim.commands().isEmpty(), (context + "\n" + rig.sim.commands().join('|').toUtf8()).constData());
            ++refused;
            continue;
        }
        QVERIFY2(result == 0, (context + "\n" + rig.log.all().toUtf8() + parseLog.all().toUtf8()).constData());
        QList<quint32> sent;
        static const QRegularExpression wordCommand(QStringLiteral("^(?:wrrsd|write)([0-9a-fA-F]+) "));
        for (const QString &cmd : rig.sim.commands()) {
            const QRegularExpressionMatch match = wordCommand.match(cmd);
            if (match.hasMatch())
                sent << match.captured(1).toUInt(nullptr, 16);
        }
        QList<quint32> want = e.addresses;
        std::sort(sent.begin(), sent.end());
        std::sort(want.begin(), want.end());
        QVERIFY2(sent == want, (context + "\n" + rig.sim.commands().join('|').toUtf8()).constData());
        for (auto it = e.words.constBegin(); it != e.words.constEnd(); ++it)
            QVERIFY2(chipWord(rig.sim, it.key()) == it.value(), context.constData());
        for (int block = 0; block < 4; ++block) {
            const auto pair = e.efuse.value(block, {0, 0});
            QVERIFY2(rig.sim.reg(kEfuseData + 8 * block) == pair.first, context.constData());
            QVERIFY2(rig.sim.reg(kEfuseData + 8 * block + 4) == pair.second, context.constData());
        }
        QCOMPARE(rig.sim.flash(kImage, kImageBytes), image);
        // The next device's chip: its words and efuse blocks as they left the factory.
        for (auto it = e.words.constBegin(); it != e.words.constEnd(); ++it) {
            if (qint64(it.key()) + 4 > rig.sim.flashRef().size())
                rig.sim.setReg(it.key(), 0);
            else
                rig.sim.setFlash(it.key(), QByteArray(4, '\xff'));
        }
        for (int block = 0; block < 4; ++block) {
            rig.sim.setReg(kEfuseData + 8 * block, 0);
            rig.sim.setReg(kEfuseData + 8 * block + 4, 0);
        }
        ++writtenLines;
    }
    qInfo("%d lines written, %d refused", writtenLines, refused);
    // A run that only refused (or only wrote) would test one side alone.
    QVERIFY(writtenLines > 20 && refused > 20);
}

// A burned efuse bit stays; a word can be written again. Whatever command of a line the
// chip refuses, nothing is burned after it, and a block holds its pair only when every
// word of the line and every block burned before it are in the chip. The efuse columns
// stand first, in the middle and last; each line is written once whole (which gives its
// commands), then once for every command k with the chip refusing the k-th (and the
// writer's second try of it).
void TestPackLines::burnsComeLast_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("efuse first") << QStringList{"efuse0", "cfg", "mac", "sec_key"};
    QTest::newRow("efuse in the middle") << QStringList{"cfg", "mac", "efuse2", "sec_key"};
    QTest::newRow("efuse last") << QStringList{"cfg", "mac", "sec_key", "efuse0"};
    QTest::newRow("two blocks, first and middle") << QStringList{"efuse2", "cfg", "efuse0", "sec_key"};
}

void TestPackLines::burnsComeLast()
{
    QFETCH(QStringList, columns);
    QStringList headers, addresses, values;
    for (const QString &name : columns) {
        const auto c = std::find_if(kBase.cbegin(), kBase.cend(), [&](const Column &b) { return b.header == name; });
        QVERIFY(c != kBase.cend());
        headers << c->header;
        addresses << c->address;
        values << c->value;
    }
    const Expected e = oracle(headers, addresses, values);
    QVERIFY(!e.refused);
    RecordLog parseLog;
    const cfgpack::ParseResult r = cfgpack::parse("#" + headers.join(",#") + "\n" + addresses.join(',') + "\n"
                                                      + values.join(',') + "\n",
                                                  QStringLiteral("lot.csv"), parseLog);
    QVERIFY(r.ok && r.lines.size() == 1);
    const packplan::PackPlan plan = packplan::plan(r.lines.first(), {kModel, false});
    QVERIFY2(plan.ok(), qPrintable(plan.problem));
    // The map places the line's words and MAC on exactly the words the text names, however
    // the writer orders them (its burns last): what it judged is what lands.
    writemap::Sources sources;
    sources.model = kModel;
    sources.flashSize = kFlashBytes;
    sources.pack = &plan;
    chipmap::ChipMap map = writemap::build(sources);
    const QString mapProblem = map.judge();
    QVERIFY2(mapProblem.isEmpty(), qPrintable(mapProblem));
    QList<quint32> mapped;
    for (const chipmap::Write &w : map.writes()) {
        QCOMPARE(w.at.region, chipmap::Region::Flash);
        for (quint32 off = 0; off < w.size; off += 4)
            mapped << w.at.offset + off;
    }
    std::sort(mapped.begin(), mapped.end());
    QCOMPARE(mapped, e.words.keys());

    FlashRig rig;
    QVERIFY(rig.start(kModel, 2000000));
    rig.chip = kModel;
    auto blank = [&] {
        for (auto it = e.words.constBegin(); it != e.words.constEnd(); ++it)
            rig.sim.setFlash(it.key(), QByteArray(4, '\xff'));
        for (int block = 0; block < 4; ++block) {
            rig.sim.setReg(kEfuseData + 8 * block, 0);
            rig.sim.setReg(kEfuseData + 8 * block + 4, 0);
        }
        rig.sim.clearFaults();
        rig.sim.clearLog();
        rig.log.clear();
        receiveBuf.clear();
    };
    auto write = [&] {
        RegWriter w(*rig.link, rig.log);
        return w.writeConfig({}, &plan, kModel, false);
    };
    // A burn starts with the block's program enable and puts its words into the data
    // registers; the enable's end ("... 0") and the read-back burn nothing.
    static const QRegularExpression burnStart(QStringLiteral("^subwr4000f054 (2[4-7]) \\1 1 ?$"));
    auto burns = [](const QString &cmd) {
        return burnStart.match(cmd).hasMatch() || cmd.startsWith(QLatin1String("wrreg4000f16"));
    };
    auto wordsIn = [&] {
        for (auto it = e.words.constBegin(); it != e.words.constEnd(); ++it)
            if (chipWord(rig.sim, it.key()) != it.value())
                return false;
        return true;
    };
    auto holds = [&](int block) {
        const auto pair = e.efuse.value(block);
        return rig.sim.reg(kEfuseData + 8 * block) == pair.first && rig.sim.reg(kEfuseData + 8 * block + 4) == pair.second;
    };
    auto touched = [&](int block) {
        return rig.sim.reg(kEfuseData + 8 * block) != 0 || rig.sim.reg(kEfuseData + 8 * block + 4) != 0;
    };

    blank();
    QCOMPARE(write(), 0);
    const QStringList all = rig.sim.commands();
    QVERIFY(wordsIn());
    QList<int> burnOrder;  // the blocks in the order their burns start
    for (const QString &cmd : all) {
        const QRegularExpressionMatch m = burnStart.match(cmd);
        if (m.hasMatch())
            burnOrder << m.captured(1).toInt() - 24;
    }
    QCOMPARE(burnOrder.size(), e.efuse.size());
    for (int block : burnOrder)
        QVERIFY(holds(block));

    for (int k = 0; k < all.size(); ++k) {
        blank();
        // Refused for good: a word the writer tries again is refused again.
        int skip = 0;
        for (int i = 0; i < k; ++i)
            skip += all.at(i).startsWith(all.at(k));
        rig.sim.injectFault(all.at(k), SimChip::Fault::ErReply, 2, skip);
        const QByteArray context = "refused command " + QByteArray::number(k) + " (" + all.at(k).toLatin1() + ")";
        QVERIFY2(write() == 1, context.constData());
        const QStringList sent = rig.sim.commands();
        QVERIFY2(sent.mid(0, k + 1) == all.mid(0, k + 1), (context + "\n" + sent.join('|').toLatin1()).constData());
        for (int i = k + 1; i < sent.size(); ++i)
            QVERIFY2(!burns(sent.at(i)), (context + ": then " + sent.at(i).toLatin1()).constData());
        for (int n = 0; n < burnOrder.size(); ++n) {
            if (!touched(burnOrder.at(n)))
                continue;
            QVERIFY2(wordsIn(), (context + ": a block burned without the line's words").constData());
            for (int before = 0; before < n; ++before)
                QVERIFY2(holds(burnOrder.at(before)), (context + ": a block burned after one that failed").constData());
        }
    }
}

// An efuse block's read-back after its burn: only one that came whole can differ; a
// refused, cut or lost one says it could not be read (a loss is named by the link).
void TestPackLines::efuseReadBack_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("line");
    QTest::newRow("refused") << int(SimChip::Fault::ErReply) << " Error:efuse0 could not be read back!";
    QTest::newRow("cut") << int(SimChip::Fault::Truncate) << " Error:efuse0 could not be read back!";
    QTest::newRow("lost") << int(SimChip::Fault::Disconnect) << QString();
    QTest::newRow("another value") << int(SimChip::Fault::None) << " Error:efuse0 read back differs!";
}

void TestPackLines::efuseReadBack()
{
    QFETCH(int, fault);
    QFETCH(QString, line);
    FlashRig rig;
    QVERIFY(rig.start(kModel, 2000000));
    rig.chip = kModel;
    replyTimeout = 300;  // the cut answer's wait ends only at its time-out
    if (fault == int(SimChip::Fault::None))
        rig.sim.addCommand(QStringLiteral("rdreg"), [](SimChip &, const QString &) {
            return QByteArray("\r\n=0x0badcafe\r\n#OK>>:");
        });
    else
        rig.sim.injectFault(QStringLiteral("rdreg4000f160"), SimChip::Fault(fault));
    RegWriter w(*rig.link, rig.log);
    const int result = w.writeEfuseKey(0, {0x1ad1464d, 0x0531ba57});
    QCOMPARE(result, 1);
    QCOMPARE(rig.sim.reg(kEfuseData), 0x1ad1464du);
    QVERIFY2(line.isEmpty() || rig.log.has(line), qPrintable(rig.log.all()));
    if (line.isEmpty() || !line.contains(QLatin1String("differs")))
        QVERIFY2(!rig.log.all().contains(QLatin1String("differs")), qPrintable(rig.log.all()));
    QVERIFY(!rig.log.all().contains(QLatin1String("key write successfully")));
}

QTEST_GUILESS_MAIN(TestPackLines)
#include "test_packlines.moc"
