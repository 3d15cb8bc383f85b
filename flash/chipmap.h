// One map of what a run writes into the chip. Every write of the run, from every source
// (packed image records, plain image parts, image table rows, pack words and MACs, the
// MAC of the write, the words a dump log copies back), is turned once into the region of
// the identified chip it lands in, its offset there and its size, and the whole is
// judged before the first command that changes the chip: every write inside a region,
// no two writes over the same bytes, one MAC at most. The writers take where each write
// goes from the map alone.
//
// A region is a memory of the chip (its flash, OTP, RAM); the addresses that name it are
// its windows: the flash is named by its window at 0x11000000 (QMX3860 images also by
// 0x10000000) and by its offsets from 0, so 0x00003000 and 0x11003000 are one byte.
// The windows are rows of the chip table (Chip::flashWindow, otpWindow, ramWindow); the
// flash's size is the one the chip reported when it was identified.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "image/hexpack.h"

namespace chipmap {

enum class Region { Flash, Otp, Ram };
QString regionName(Region r);

// How a write names where it lands.
enum class Form {
    // The address itself: words, image table rows, records whose header carries it whole.
    Address,
    // A packed record whose header carries a flash offset: only the flash's windows and
    // offsets place it (the chip would take anything else as some offset of its flash).
    FlashField,
};

// Where a plain HEX image's next part goes: on the 4 KB boundary after the part at
// `offset` with `size` bytes.
inline quint64 nextPlainOffset(quint64 offset, quint32 size) { return offset + (quint64(size) / 4096 + 1) * 4096; }

// How the block headers of a packed image name the flash on this model: the whole
// address (OTP programs, the models that take it whole) or the flash offset.
Form recordForm(int model, bool otpSelected);

struct Span {
    Region region = Region::Flash;
    quint32 offset = 0;
    quint32 size = 0;
    quint64 end() const { return quint64(offset) + size; }
};
bool overlaps(const Span &a, const Span &b);
// "flash 0x3000-0x30ff"
QString spanText(const Span &s);

// The regions of one chip model and the addresses that name them.
class Layout {
public:
    // `flashSize` as the chip reported it; 0 when unknown (the flash window's reach,
    // 16 MiB, bounds it then).
    Layout(int model, quint64 flashSize);
    int model() const { return m_model; }
    bool has(Region r) const { return size(r) > 0; }
    quint64 size(Region r) const;
    bool flashSizeKnown() const { return m_flashKnown; }
    // Where [address, address + size) lands; false, with why in *why, when it starts in
    // no region this form can name or runs past the end of the one it starts in.
    bool place(quint32 address, quint32 size, Form form, Span *at, QString *why = nullptr) const;
    // The regions and the windows this form can name them by, as a refusal names them.
    QString describe(Form form = Form::Address) const;

private:
    struct Window {
        quint32 base;
        quint64 size;
        Region region;
        bool imagesOnly;  // named by packed records only
    };
    QList<Window> windows(Form form) const;

    int m_model;
    quint64 m_flash = 0;
    bool m_flashKnown = false;
    quint32 m_flashWindow = 0;
    quint32 m_imageWindow = 0;
    quint32 m_otpBase = 0, m_otpSize = 0;
    quint32 m_ramBase = 0, m_ramSize = 0;
};

// What a write is, for the rules that tell kinds apart and for the writers.
enum class Kind {
    Image,       // a record of a packed image (part)
    PlainImage,  // a part of a plain HEX image, placed one after another from its start
    TableRow,    // a row of the image table (data, prefix, run address)
    PackWords,   // a pack line's words
    PackMac,     // a pack line's MAC
    Mac,         // the write's own MAC (--mac, the MAC field)
    DumpWords,   // words a dump log copies back
    OtherWords,  // words a command of the run writes (the RC32M calibration word)
};

struct Write {
    Kind kind = Kind::Image;
    QString source;        // how a refusal names it ("the image's part at 0x11003000")
    quint32 address = 0;   // as its source names it
    quint32 size = 0;
    Form form = Form::Address;
    Span at;               // where it lands, once judged
    HexPackPtr part;       // Image, PlainImage: the bytes and the run address
    QByteArray data;       // TableRow: the bytes
    QString prefix;        // TableRow: "cp", "ap" or empty
    quint32 runAddress = 0;  // TableRow
};

class ChipMap {
public:
    explicit ChipMap(const Layout &layout) : m_layout(layout) {}
    const Layout &layout() const { return m_layout; }

    // ---- sources, in the order the run writes them ----------------------------------
    // The records of a packed image, each as its header will name it.
    void addImage(const HexPackList &parts, Form form);
    // The parts of a plain HEX image, the first at `firstOffset` of the flash, each later
    // one on the 4 KB boundary after the one before.
    void addPlainImage(const HexPackList &parts, quint32 firstOffset);
    // One row of the image table (row: 1 for the first).
    void addTableRow(int row, const QString &prefix, quint32 flashAddr, quint32 runAddr, const QByteArray &data);
    // Words (PackWords, PackMac, Mac, DumpWords, OtherWords): `size` bytes from `address`.
    void addWords(Kind kind, quint32 address, quint32 size, const QString &source);

    // What the run erases before these writes: flash spans, and the 4 KB sectors of the
    // packed image's records (erase type HEXF).
    void setErase(const QList<Span> &erased, bool imageSectors);

    // Judges the whole map and places every write; empty when it holds, else the first
    // refusal as a log line. Nothing may be written from a map that was refused.
    QString judge();
    bool judged() const { return m_judged; }

    const QList<Write> &writes() const { return m_writes; }
    QList<Write> writesOf(Kind kind) const;
    // The block header's flash field of a write, `byteOffset` bytes into it: the flash
    // offset in six or more digits for a FlashField record, the offset a plain image part
    // was placed at, else the address it names (a record sent whole: as its text).
    QString field(const Write &w, quint32 byteOffset, bool wholeRecord = false) const;
    // Flash [offset, size) of the packed image's records: the sectors its erase covers.
    QList<QPair<quint32, quint32>> imageFlashRanges() const;
    // The spans written where no erase of the run covers them, ordered and joined: flash
    // cells that must be judged erased, and OTP cells judged blank, before the first
    // write (RAM needs neither). Where a check of the chip's cells comes in.
    QList<Span> cellsToJudge() const;

private:
    Layout m_layout;
    QList<Write> m_writes;
    QList<Span> m_erased;
    bool m_imageSectors = false;
    bool m_judged = false;
};

}  // namespace chipmap
