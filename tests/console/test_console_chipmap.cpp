// Where a run's writes land, tried as a production line would get them wrong: random sets
// of writes from every source a console run has (a packed image's parts in and out of the
// flash windows, at and past the flash's end, over and touching each other; a pack line's
// words and MAC over and beside them; --mac; the words a dump log copies back), on random
// models and flash sizes, with and without an erase, each run through the built program
// against the simulated chip. The oracle (tests/chipmaporacle.h) works out from the
// inputs alone what the chip must hold: each run is either refused (exit 1) with nothing
// sent after the chip was asked what it is and every file as it was, or the chip's flash
// is exactly the oracle's. The seed is printed; CHIPMAP_SEED=<n> repeats a run and
// CHIPMAP_RUNS=<n> asks for more runs than the suite's few.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "simchip.h"
#include "tests/chipmaporacle.h"
#include "tests/console/hextext.h"
#include "tests/console/snapshot.h"
#include "tests/console/toolprocess.h"

using namespace chipmaporacle;

namespace {

struct Case {
    int model = 2;
    int capacity = 0x10;  // the flash size code the chip reports: 2^code bytes
    QByteArray before;    // the flash as it was
    QList<QPair<quint32, QByteArray>> parts;
    bool otpImage = false;  // a part in the OTP: the write names every record whole
    QList<QPair<quint32, QString>> packWords;
    QString packMac;
    quint32 macAddress = 0;
    QString mac;
    QList<QPair<quint32, QString>> dump;
    int erase = -1;  // -e 0, -e 1, or none
    bool fast = false;

    quint64 flashSize() const { return quint64(1) << capacity; }
};

class Generator {
public:
    explicit Generator(quint32 seed) : m_rng(seed) {}

    int below(int n) { return n > 0 ? int(m_rng.bounded(quint32(n))) : 0; }
    bool chance(int percent) { return below(100) < percent; }
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QString::number(below(16), 16);
        return s;
    }
    QByteArray bytes(int n)
    {
        QByteArray b(n, '\0');
        for (char &c : b)
            c = char(below(256));
        return b;
    }

    Case next()
    {
        Case c;
        static const int models[] = {2, 3, 4, 6};
        c.model = models[below(4)];
        c.capacity = 0x10 + below(4);  // 64 KB to 512 KB
        const quint32 size = quint32(c.flashSize());
        c.before = QByteArray(int(size), '\xff');
        // The QMX3856's console write needs an image that says it runs from OTP.
        c.otpImage = c.model == 4;
        if (c.otpImage)
            c.parts << qMakePair(0x1FFF8000u + quint32(below(0x30)) * 0x100, bytes(32 + below(224)));
        const int parts = 1 + below(3);
        for (int i = 0; i < parts; ++i) {
            const int size = 16 + below(240);
            c.parts << qMakePair(recordAddress(c, quint32(size)), bytes(size));
        }
        if (chance(50)) {
            const int words = 1 + below(2);
            for (int i = 0; i < words; ++i)
                c.packWords << qMakePair(wordAddress(c, 8), digits(8 * (1 + below(2))));
            if (chance(40))
                c.packMac = digits(12);
        }
        if (chance(35)) {
            c.macAddress = wordAddress(c, 8);
            c.mac = digits(12);
        }
        if (chance(25)) {
            quint32 a = wordAddress(c, 16);
            const int words = 1 + below(4);
            for (int i = 0; i < words; ++i, a += 4)
                c.dump << qMakePair(a, digits(8).toUpper());
        }
        c.erase = below(3) - 1;
        c.fast = chance(40);
        // Old contents the erase must clear, or that must stay beside the image's erased
        // sectors (words are read back: over old bits they would fail, not land).
        const bool words = !c.packWords.isEmpty() || !c.packMac.isEmpty() || !c.mac.isEmpty() || !c.dump.isEmpty();
        if ((c.erase == 0 || (c.erase == 1 && !words)) && chance(50)) {
            const int at = below(int(size / 0x1000)) * 0x1000;
            c.before.replace(at, 0x1000, bytes(0x1000));
        }
        return c;
    }

private:
    // An offset of the flash, or its window, word aligned.
    quint32 offset(const Case &c, quint32 room) { return quint32(below(int((c.flashSize() - room) / 4))) * 4; }

    // Where a write goes: in the flash's window or by its offset, near or past its end,
    // outside every region, or over or right after an earlier part in the other form.
    quint32 place(const Case &c, quint32 size, bool record)
    {
        const quint32 window = record && c.model == 6 && chance(50) ? 0x10000000u : 0x11000000u;
        const quint32 flash = quint32(c.flashSize());
        switch (below(20)) {
        case 0:
            return window + flash - size + quint32(below(3)) * 8;  // at the end, or past it
        case 1: {
            static const quint32 outside[] = {0x30000000, 0x01003000, 0x20000000, 0x12000000, 0x1FFE8000};
            return outside[below(5)];
        }
        case 2:
        case 3:
        case 4:
            if (!c.parts.isEmpty()) {
                const auto &p = c.parts.at(below(c.parts.size()));
                if (p.first >= 0x1FFF8000u)
                    return p.first + (chance(50) ? quint32(p.second.size()) & ~3u : 0);
                const quint32 off = p.first & 0xFFFFFF;
                const quint32 shift = chance(50) ? (quint32(p.second.size()) + 3) & ~3u : quint32(below(4)) * 4;
                // Over it, or right after it, named in the other form.
                return (p.first >= 0x10000000u ? 0 : 0x11000000u) + off + shift;
            }
            Q_FALLTHROUGH();
        case 5:
        case 6:
        case 7:
        case 8:
            return offset(c, size);
        default:
            return window + offset(c, size);
        }
    }
    quint32 recordAddress(const Case &c, quint32 size) { return place(c, size, true); }
    quint32 wordAddress(const Case &c, quint32 size)
    {
        const quint32 a = place(c, size, false) & ~3u;
        // Beside an OTP image the words are read back where they were written: the flash
        // only through its window.
        return c.otpImage && a < 0x1000000u ? a + 0x11000000u : a;
    }

    QRandomGenerator m_rng;
};

QByteArray imageText(const Case &c)
{
    QByteArray text;
    for (const auto &p : c.parts)
        text += intelHex(p.first, p.second);
    return text;
}

QByteArray packText(const Case &c)
{
    QStringList names, addresses, values;
    for (int i = 0; i < c.packWords.size(); ++i) {
        names << QStringLiteral("#w%1").arg(i);
        addresses << QString::number(c.packWords.at(i).first, 16) + QStringLiteral("-M");
        values << c.packWords.at(i).second;
    }
    if (!c.packMac.isEmpty()) {
        names << QStringLiteral("#mac");
        addresses << QStringLiteral("4000-K");
        values << c.packMac;
    }
    return (names.join(',') + '\n' + addresses.join(',') + '\n' + values.join(',') + '\n').toLatin1();
}

QString describe(const Case &c)
{
    QStringList s;
    s << QStringLiteral("model %1, flash 0x%2").arg(c.model).arg(c.flashSize(), 0, 16);
    for (const auto &p : c.parts)
        s << QStringLiteral("part 0x%1+0x%2").arg(p.first, 0, 16).arg(p.second.size(), 0, 16);
    for (const auto &w : c.packWords)
        s << QStringLiteral("pack 0x%1+0x%2").arg(w.first, 0, 16).arg(w.second.size() / 2, 0, 16);
    if (!c.packMac.isEmpty())
        s << QStringLiteral("pack MAC");
    if (!c.mac.isEmpty())
        s << QStringLiteral("--mac 0x%1").arg(c.macAddress, 0, 16);
    if (!c.dump.isEmpty())
        s << QStringLiteral("dump 0x%1 x%2").arg(c.dump.first().first, 0, 16).arg(c.dump.size());
    s << QStringLiteral("erase %1").arg(c.erase);
    return s.join(QStringLiteral(", "));
}

// The writes as the oracle reads them off the case.
Outcome expected(const Case &c)
{
    const Model m = model(c.model);
    QList<Write> writes;
    // The HEX reader pads every part with FF to whole 32-bit words.
    for (const auto &p : c.parts)
        writes << Write{QStringLiteral("part 0x%1").arg(p.first, 0, 16), Kind::Record, p.first,
                        p.second + QByteArray((4 - p.second.size() % 4) % 4, '\xff'), false};
    for (const auto &w : c.packWords)
        writes << Write{QStringLiteral("pack words"), Kind::Word, w.first, wordBytes(w.second), false};
    if (!c.packMac.isEmpty()) {
        // The pack's MAC goes where the model keeps it: OTP for an OTP write.
        const quint32 at = c.otpImage ? 0x1FFF80C0 : 0x4000;
        writes << Write{QStringLiteral("pack MAC"), Kind::Word, at, macBytes(c.packMac), true};
    }
    if (!c.mac.isEmpty())
        writes << Write{QStringLiteral("--mac"), Kind::Word, c.macAddress, macBytes(c.mac), true};
    for (const auto &w : c.dump)
        writes << Write{QStringLiteral("dump word"), Kind::Word, w.first, wordBytes(w.second), false};
    QList<QPair<quint32, quint32>> erased;
    if (c.erase == 0)
        erased << qMakePair(0u, quint32(c.flashSize()));
    return apply(m, c.before, writes, erased, c.erase == 1, c.otpImage);
}

}  // namespace

class TestConsoleChipMap : public QObject {
    Q_OBJECT

private slots:
    void randomWritesAgainstTheOracle()
    {
        bool fixed = false;
        const quint32 seed = qgetenv("CHIPMAP_SEED").toUInt(&fixed);
        const quint32 runSeed = fixed ? seed : QRandomGenerator::global()->generate();
        bool more = false;
        const int runs = qMax(1, qEnvironmentVariableIntValue("CHIPMAP_RUNS", &more));
        qInfo("chip map seed %u (CHIPMAP_SEED=%u repeats this run)", runSeed, runSeed);
        Generator g(runSeed);
        int refused = 0, written = 0;
        for (int n = 0; n < (more ? runs : 14); ++n) {
            const Case c = g.next();
            const Outcome o = expected(c);
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            auto write = [&dir](const QString &name, const QByteArray &bytes) {
                QFile f(dir.filePath(name));
                return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
            };
            QVERIFY(write("image.hexf", imageText(c)));
            QStringList args{"-w", "image.hexf"};
            if (!c.packWords.isEmpty() || !c.packMac.isEmpty()) {
                QVERIFY(write("pack.csv", packText(c)));
                args << "-f" << "pack.csv" << "-l" << "1";
            }
            if (!c.mac.isEmpty())
                args << "--mac" << QStringLiteral("%1+%2").arg(c.macAddress, 0, 16).arg(c.mac);
            if (!c.dump.isEmpty()) {
                QByteArray log;
                for (const auto &w : c.dump)
                    log += QStringLiteral("%1 : %2\n").arg(w.first, 8, 16, QLatin1Char('0')).arg(w.second).toLatin1();
                QVERIFY(write("zVelmoraDump.log", log));
                args << "--cmd" << "vekcmd copy";
            }
            if (c.erase >= 0)
                args << "-e" << QString::number(c.erase);
            if (c.fast)
                args << "-u" << "1000000";

            SimChip chip;
            chip.setModel(c.model, c.capacity);
            chip.setFlashSize(int(c.flashSize()));
            QVERIFY(chip.start());
            chip.setFlash(0, c.before);
            const QMap<QString, QByteArray> files = snapshot(dir.path());
            const ToolOutput r = runTebrix(dir.path(), QStringList{"-P", chip.portPath()} + args);
            const QString context = QStringLiteral("seed %1, run %2: %3 (oracle: %4)\nexit %5\n%6\n--- chip: %7")
                                        .arg(runSeed).arg(n).arg(describe(c), o.refused ? o.why : QStringLiteral("written"))
                                        .arg(r.exitCode).arg(r.out.right(700), chip.commands().join(QLatin1Char('|')).right(600));
            QVERIFY2(r.finished, qPrintable(context));
            if (o.refused) {
                QVERIFY2(r.exitCode == 1, qPrintable(context));
                for (const QString &cmd : chip.commands())
                    QVERIFY2(cmd == QLatin1String("rdrev+"), qPrintable(context));
                QVERIFY2(chip.flash(0, c.before.size()) == c.before, qPrintable(context));
                QVERIFY2(snapshot(dir.path()) == files, qPrintable(context));
                ++refused;
                continue;
            }
            QVERIFY2(r.exitCode == 0, qPrintable(context));
            const QByteArray flash = chip.flash(0, c.before.size());
            for (int i = 0; i < flash.size(); ++i)
                QVERIFY2(flash.at(i) == o.flash.at(i),
                         qPrintable(context + QStringLiteral("\nflash 0x%1: 0x%2, the oracle's 0x%3")
                                                  .arg(i, 0, 16)
                                                  .arg(quint8(flash.at(i)), 2, 16, QLatin1Char('0'))
                                                  .arg(quint8(o.flash.at(i)), 2, 16, QLatin1Char('0'))));
            for (auto it = o.otp.cbegin(); it != o.otp.cend(); ++it)
                QVERIFY2(chip.memory(it.key(), it.value().size()) == it.value(), qPrintable(context));
            ++written;
        }
        qInfo("%d runs written, %d refused", written, refused);
    }
};

QTEST_GUILESS_MAIN(TestConsoleChipMap)
#include "test_console_chipmap.moc"
