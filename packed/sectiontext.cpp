/*
 * Turns numbers, address texts and part lists into the hex text of section tables, built from
 * eight-digit words with their bytes reversed. windowedSegmentList joins the pieces: it writes the
 * list header, works out running offsets and the room to subtract, then adds one entry per part or
 * refuses the whole list. Offsets follow list order, so any reordering of the parts has to come
 * first. The tag helpers run a cipher over table bytes and keep just the tag. No state is held
 * between calls: warnings go to the caller's list and refusals travel in the result.
 */
#include "packed/sectiontext.h"

#include "app/hextext.h"
#include "image/ccm.h"
#include "image/crc16.h"

namespace Sections {
namespace detail {

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this file.
const QString kMarker = QStringLiteral("FFFFFFFF");
const QString kJumpTableWarning =
    QStringLiteral("Warning:The HEX file with jump table is not recommended");

QString wordOfText(const QString &text)
{
    return HexText::ToLeHexWord(text.toUpper());
}

QString wordOf(qint64 value)
{
    // The cast makes -8 come out as fffffff8, hence the word F8FFFFFF; bits above the low 32 are
    // dropped.
    return wordOfText(QString::number(quint32(value), 16));
}

quint32 addrOf(const HexPack &p)
{
    return p.addrValue();
}

qint64 sizeOf(const HexPack &p)
{
    return p.sizeValue();
}

qint32 signedHex(const QString &text)
{
    bool ok = false;
    // toInt fails on values beyond the signed range, so 7FFFFFFF is read but 80000000 gives 0.
    const qint32 v = text.toInt(&ok, 16);
    return ok ? v : 0;
}

// Both bounds are inclusive. The address text is parsed here rather than through addrOf, so an
// unreadable address matches no window, even one that starts at 0.
bool inRange(const HexPack &p, quint32 lo, quint32 hi)
{
    bool ok = false;
    const quint32 a = p.getAddr().toUInt(&ok, 16);
    return ok && a >= lo && a <= hi;
}

QString listHeader(int count, const SectionInputs &in)
{
    const auto m = PackedMode(in.modeIndex);
    const bool dual = m == PackedMode::DualHasFct || m == PackedMode::DualNoFct || m == PackedMode::NoOta;
    return wordOf(count) + wordOf(dual ? 1 : 0) + wordOf(0) + wordOf(0);
}

QString checkWord(const HexPack &p)
{
    // The CRC has 16 bits, so the upper half of the word is zero: 0x1234 becomes 34120000.
    return wordOf(crc16_update(0, p.bytes()));
}

QVector<qint64> runningOffsets(const HexPackList &parts)
{
    QVector<qint64> off(parts.size(), 0);
    for (int i = 1; i < parts.size(); ++i)
        off[i] = HexText::AlignUp4(int(off[i - 1] + sizeOf(*parts.at(i - 1)) + 8));
    return off;
}

qint64 skippedSize(const HexPackList &parts, int count)
{
    qint64 s = 0;
    for (int i = 0; i < count && i < parts.size(); ++i)
        s += sizeOf(*parts.at(i)) + 8;
    return s;
}

QVector<int> runPartFirst(const HexPackList &parts, const QString &runAddr)
{
    QVector<int> order(parts.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // With addresses A, R, B, R and run address R, the order goes 0,1,2,3 to 1,0,2,3 to 3,0,2,1,
    // so the last match ends in front. Only the part's text is upper-cased, so runAddr must
    // already be.
    for (int i = 0; i < order.size(); ++i)
        if (parts.at(order.at(i))->getAddr().toUpper() == runAddr)
            std::swap(order[i], order[0]);
    return order;
}

void reorderPasses(HexPackList &parts, const QStringList &targets, QStringList *warnings)
{
    for (int k = 0; k < targets.size(); ++k) {
        for (int i = 0; i < parts.size(); ++i) {
            if (parts.at(i)->getAddr() != targets.at(k))
                continue;
            // swapItemsAt needs two valid positions, so this test has to come before it. The
            // positions in the warning count from 0.
            if (k >= parts.size()) {
                warnings->append(QStringLiteral("Warning:The part at %1 stays at position %2: the image has no position %3")
                                     .arg(targets.at(k)).arg(i).arg(k));
                continue;
            }
            parts.swapItemsAt(i, k);
        }
    }
}

int entryPosition(int pos, int count, QStringList *warnings)
{
    if (pos < count)
        return pos;
    warnings->append(QStringLiteral("Warning:The run-address rule names part %1 of an image of %2 parts; "
                                    "its last part gives the run address")
                         .arg(pos + 1)
                         .arg(count));
    // Position 2 in a list of 2 parts gives index 1, while the warning counts from 1 and names
    // part 3. An empty list would give -1.
    return count - 1;
}

QString micText(const CipherMaterial &m, const QByteArray &bytes)
{
    const auto *in = reinterpret_cast<const uint8_t *>(bytes.constData());
    const auto *key = reinterpret_cast<const uint8_t *>(m.key.constData());
    const auto *nonce = reinterpret_cast<const uint8_t *>(m.nonce.constData());
    // The cipher calls need room for their output, but the encrypted bytes are dropped and only
    // the tag is returned.
    QByteArray out(bytes.size(), '\0');
    uint8_t tag[4] = {0, 0, 0, 0};
    auto *o = reinterpret_cast<uint8_t *>(out.data());
    if (m.kind == CipherKind::StandardCcm)
        aes_ccm_encrypt(0, key, nonce, &m.aad, 1, kCcmStdB0Flags, kCcmStdCtrFlags, in, bytes.size(), o, tag);
    else
        aes_ccm_block_encrypt(m.variant, key, nonce, in, bytes.size(), o, tag);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(tag), 4).toHex().toUpper());
}

QString tableMic(const CipherMaterial &m, const QString &tableText, int length)
{
    // Two hex digits make one byte. With length 8, a text of 12 digits gives 6 bytes and the next
    // step adds 2 zeros; a longer text is cut to 16 digits.
    QByteArray bytes = QByteArray::fromHex(tableText.left(2 * length).toLatin1());
    bytes.append(QByteArray(qMax(0, length - bytes.size()), '\0'));
    return micText(m, bytes);
}

std::optional<CipherMaterial> material(const CipherChoice &choice, const SectionInputs &in,
                                       QString *error)
{
    return resolveMaterial(choice, in.keys, error);
}

SectionResult windowedSegmentList(const HexPackList &parts, const SectionInputs &in, Writer writer,
                                  const std::function<bool(const HexPack &)> &inWindow,
                                  const std::function<QString(const HexPack &)> &lastWord)
{
    SectionResult r;
    r.text = listHeader(parts.size(), in);
    // The window parts are counted before any entry is written, because the first entry outside
    // the window already needs the full count for its offset.
    int f = 0;
    for (const HexPackPtr &p : parts)
        if (inWindow(*p))
            ++f;
    const QVector<qint64> off = runningOffsets(parts);
    const qint64 skipped = skippedSize(parts, f);
    bool otherMet = false;
    for (int i = 0; i < parts.size(); ++i) {
        const HexPack &p = *parts.at(i);
        if (inWindow(p)) {
            r.text += wordOfText(p.getAddr());
        } else {
            otherMet = true;
            // Window parts are expected to lead the list. If a part of size 16 outside the window
            // stands before a single window part, its offset is 0 - 24, which wordOf would
            // silently write as a huge unsigned number.
            if (off.at(i) - skipped < 0)
                return SectionResult::refused(negativeOffsetError(writerName(writer), p));
            r.text += wordOf(off.at(i) - skipped);
        }
        r.text += wordOfText(p.getAddr()) + wordOfText(p.getSize()) + lastWord(p);
    }
    // The count is reported only when every part lies in the window; one part outside sets it to
    // 0.
    r.flashPartCount = otherMet ? 0 : f;
    r.ok = true;
    return r;
}

bool isJumpTablePart(const HexPack &p)
{
    // The whole text is compared, not its value, so the same address with an extra leading zero
    // does not match.
    return p.getAddr().toLower() == QLatin1String("1fff0000");
}

QString emptyImageError(const QString &writer)
{
    return QStringLiteral(" Error:%1: the image has no parts to describe").arg(writer);
}

QString negativeOffsetError(const QString &writer, const HexPack &p)
{
    return QStringLiteral(" Error:%1: the part at %2 would get a flash offset below zero "
                          "(parts outside the window stand before window parts)")
        .arg(writer, p.getAddr());
}

QString tooManyPartsError(const QString &writer, int count)
{
    // The 33 is spelled out in the message and does not follow kTableEntries, so the two have to
    // be changed together.
    return QStringLiteral(" Error:%1: %2 parts, but the section table holds 33 entries at most")
        .arg(writer).arg(count);
}

}  // namespace detail

// The key type matters only for SectionsBlockEnc, which has the table limit under SecMic and
// otherwise gives the same 0 as the writers not listed.
int partLimit(Writer w, int keyType)
{
    switch (w) {
    case Writer::SectionsOta:
    case Writer::SectionsFlash:
    case Writer::SectionsFlash100:
    case Writer::SectionsSecMic:
        return detail::kTableEntries;
    case Writer::SectionsBlockEnc:
        return EncKeyType(keyType) == EncKeyType::SecMic ? detail::kTableEntries : 0;
    default:
        return 0;
    }
}

}  // namespace Sections
