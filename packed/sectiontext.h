// The pieces every section writer shares: words, marker and filler, running offsets,
// check words, MICs and the entry-part rule. Internal to the section writers.
#pragma once

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

#include "packed/sections.h"

namespace Sections {
namespace detail {

extern const QString kMarker;  // "FFFFFFFF"

// The word of a text: upper-cased, padded to eight digits, bytes reversed.
QString wordOfText(const QString &text);
// The word of a number: its 32-bit two's complement, so no word ever holds a "-".
QString wordOf(qint64 value);
// Address and size texts read as numbers; unreadable texts read as 0.
quint32 addrOf(const HexPack &p);
qint64 sizeOf(const HexPack &p);
// A form text read as a signed 32-bit hex number (FLA_ADDR, APP_ADDR); 0 when unreadable.
qint32 signedHex(const QString &text);
bool inRange(const HexPack &p, quint32 lo, quint32 hi);
// The four header words of the segment lists: count, 1 for the dual-bank modes and
// "No OTA" (else 0), 0, 0.
QString listHeader(int count, const SectionInputs &in);
// The word of the CRC-16/ARC of the part's bytes.
QString checkWord(const HexPack &p);

// Running offsets: 0, then AlignUp4(previous + size + 8).
QVector<qint64> runningOffsets(const HexPackList &parts);
// Sum of (size + 8) over the first `count` parts, not rounded.
qint64 skippedSize(const HexPackList &parts, int count);

// The same parts, the first one whose upper-cased address equals runAddr moved to the
// front by swapping (every later match is swapped in turn, as the chip tools did); the
// permutation is returned as file positions in emitted order.
QVector<int> runPartFirst(const HexPackList &parts, const QString &runAddr);
// Case-sensitive passes: each part whose address text equals targets[k] is swapped to
// position k. A target position the list does not have is left out, with a warning.
void reorderPasses(HexPackList &parts, const QStringList &targets, QStringList *warnings);

// The part the entry word names: position `pos`, or the last part (with a warning) when
// the list is shorter. The list must not be empty.
int entryPosition(int pos, int count, QStringList *warnings);

// The 4-byte tag under the material: standard CCM (with its one aad byte) or the
// block-counting variant; as text, tag byte 0 first, upper-case.
QString micText(const CipherMaterial &m, const QByteArray &bytes);
// The tag over the first `length` bytes of a section text's bytes, zero-padded.
QString tableMic(const CipherMaterial &m, const QString &tableText, int length);
// Key material or the reason there is none.
std::optional<CipherMaterial> material(const CipherChoice &choice, const SectionInputs &in,
                                       QString *error);

// A segment list: the list header, then per part in list order its offset (a window
// part's own address; any other part's running offset less the room of the first
// window-count parts), address, size and `lastWord`. Refuses an offset below zero.
SectionResult windowedSegmentList(const HexPackList &parts, const SectionInputs &in, Writer writer,
                                  const std::function<bool(const HexPack &)> &inWindow,
                                  const std::function<QString(const HexPack &)> &lastWord);

// The warning for a part at the jump-table address.
extern const QString kJumpTableWarning;
bool isJumpTablePart(const HexPack &p);

// Entries a section table holds after its header; the chip reads no more.
constexpr int kTableEntries = 33;

// Refusal texts.
QString emptyImageError(const QString &writer);
QString negativeOffsetError(const QString &writer, const HexPack &p);
QString tooManyPartsError(const QString &writer, int count);

}  // namespace detail
}  // namespace Sections
