// What a set of writes leaves in a chip, worked out from the writes alone: the test's own
// reading of where each kind of write lands on each model, independent of the tool's map.
// A write lands in the flash (through its window at 0x11000000, QMX3860 records also
// through 0x10000000, or by its offset from 0), the OTP or the RAM the model has; a write
// that starts in none of them, runs past the end of the one it starts in, lies over the
// bytes of another write, or gives the device a second MAC refuses the whole set. Shared by
// the console's table and, later, the window's tabs and the multi-port writer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace chipmaporacle {

// The memories of the models the tests write, as their data say.
struct Model {
    int index = 2;
    quint32 recordWindow2 = 0;   // a second flash window records may name (QMX3860: 0x10000000)
    quint32 otpBase = 0, otpSize = 0;
    quint32 ramBase = 0, ramSize = 0;
};

inline Model model(int index)
{
    Model m;
    m.index = index;
    switch (index) {
    case 4:  // QMX3856: OTP images at 0x1FFF8000, RAM below it
        m.otpBase = 0x1FFF8000;
        m.otpSize = 0x4000;
        m.ramBase = 0x1FFE0000;
        m.ramSize = 0x18000;
        break;
    case 6:  // QMX3860
        m.recordWindow2 = 0x10000000;
        break;
    default:  // QMX3820, QMX3822: flash only
        break;
    }
    return m;
}

enum class Memory { Flash, Otp, Ram };

enum class Kind {
    Record,  // a packed image's record: whole address when `wholeRecords`, else the flash field
    Word,    // words written and read back through the flash window (pack, MAC, dump log copy)
};

struct Write {
    QString what;
    Kind kind = Kind::Record;
    quint32 address = 0;
    QByteArray bytes;
    bool mac = false;  // a MAC (the pack's or the write's own)
};

struct Outcome {
    bool refused = false;
    QString why;                  // the first rule that refuses, for a failure's message
    QByteArray flash;             // the flash afterwards
    QMap<quint32, QByteArray> otp;  // OTP and RAM records by address (not compared with words)
};

struct Landing {
    bool ok = false;
    Memory memory = Memory::Flash;
    quint64 offset = 0;
};

inline Landing land(const Model &m, quint64 flashSize, const Write &w, bool wholeRecords)
{
    const quint64 a = w.address, end = a + quint64(w.bytes.size());
    Landing l;
    auto within = [&](quint64 base, quint64 size, Memory memory) {
        if (a < base || a >= base + size)
            return false;
        l.memory = memory;
        l.offset = a - base;
        l.ok = end <= base + size;
        return true;
    };
    const bool whole = w.kind == Kind::Word || wholeRecords;
    if (whole && m.otpSize && within(m.otpBase, m.otpSize, Memory::Otp))
        return l;
    if (whole && m.ramSize && within(m.ramBase, m.ramSize, Memory::Ram))
        return l;
    if (within(0x11000000, flashSize, Memory::Flash))
        return l;
    if (!whole && m.recordWindow2 && within(m.recordWindow2, flashSize, Memory::Flash))
        return l;
    within(0, flashSize, Memory::Flash);
    return l;
}

// `before`: the flash as it was; `erased`: flash [offset, size) erased first;
// `imageSectors`: the 4 KB sectors of the records' flash bytes erased as well.
inline Outcome apply(const Model &m, const QByteArray &before, const QList<Write> &writes,
                     const QList<QPair<quint32, quint32>> &erased, bool imageSectors, bool wholeRecords)
{
    Outcome o;
    o.flash = before;
    const quint64 flashSize = quint64(before.size());
    auto refuse = [&o, &before](const QString &why) {
        o.refused = true;
        o.why = why;
        o.flash = before;
        o.otp.clear();
        return o;
    };
    struct Placed {
        Memory memory;
        quint64 start, end;
        int index;
    };
    QList<Placed> placed;
    int macs = 0;
    for (int i = 0; i < writes.size(); ++i) {
        const Write &w = writes.at(i);
        const Landing l = land(m, flashSize, w, wholeRecords);
        if (!l.ok)
            return refuse(w.what + " lands in no memory of the chip, or runs past its end");
        const Placed p{l.memory, l.offset, l.offset + quint64(w.bytes.size()), i};
        for (const Placed &q : placed)
            if (q.memory == p.memory && p.start < q.end && q.start < p.end && p.end > p.start && q.end > q.start)
                return refuse(w.what + " lies over " + writes.at(q.index).what);
        placed << p;
        macs += w.mac ? 1 : 0;
    }
    if (macs > 1)
        return refuse("two MACs for one device");
    for (const auto &e : erased)
        for (quint64 b = e.first; b < quint64(e.first) + e.second && b < flashSize; ++b)
            o.flash[int(b)] = char(0xFF);
    if (imageSectors) {
        for (const Placed &p : placed) {
            if (p.memory != Memory::Flash || writes.at(p.index).kind != Kind::Record || p.end == p.start)
                continue;
            for (quint64 b = p.start & ~quint64(0xFFF); b < ((p.end + 0xFFF) & ~quint64(0xFFF)) && b < flashSize; ++b)
                o.flash[int(b)] = char(0xFF);
        }
    }
    // Programming only clears bits.
    for (const Placed &p : placed) {
        const Write &w = writes.at(p.index);
        if (p.memory != Memory::Flash) {
            if (w.kind == Kind::Record)
                o.otp.insert(w.address, w.bytes);
            continue;
        }
        for (int k = 0; k < w.bytes.size(); ++k)
            o.flash[int(p.start) + k] = char(quint8(o.flash.at(int(p.start) + k)) & quint8(w.bytes.at(k)));
    }
    return o;
}

// The bytes a word write leaves, low byte first: "aabbccdd" -> dd cc bb aa.
inline QByteArray wordBytes(const QString &digits)
{
    QByteArray out;
    for (int i = 0; i + 8 <= digits.size(); i += 8) {
        const quint32 v = digits.mid(i, 8).toUInt(nullptr, 16);
        for (int k = 0; k < 4; ++k)
            out.append(char((v >> (8 * k)) & 0xFF));
    }
    return out;
}

// A MAC's two words: the last eight digits at its address, the first four at address + 4.
inline QByteArray macBytes(const QString &twelveDigits)
{
    return wordBytes(twelveDigits.mid(4) + QStringLiteral("0000") + twelveDigits.left(4));
}

}  // namespace chipmaporacle
