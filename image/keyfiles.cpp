/*
 * Derives the key file texts for one key pack line and puts them on the disk as a pair that an
 * interrupted run cannot leave mixed for good. generate() picks the rule of the chip family; each
 * rule looks up and checks the line's values, packs them into 16-byte blocks, encrypts, and
 * formats a header, an address and a value line. writeFiles() first lets recoverPair() finish or
 * clear away what an earlier run left, then stages both files, writes a journal with both texts,
 * and only then replaces the old files. The journal is removed last, so its presence means that
 * the pair may be half replaced.
 */
#include "image/keyfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <array>
#include <optional>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#include "app/chiptable.h"
#include "app/platform.h"
#include "app/wholefile.h"
#include "image/aes128.h"

namespace KeyFiles {

namespace {

using Block = std::array<uint8_t, 16>;

Block encrypt(const Block &key, const Block &in)
{
    // The scratch block is made anew for each call, so nothing passes through it from one
    // encryption to the next.
    Block out{}, scratch{};
    aes_crypt_block(key.data(), scratch.data(), in.data(), out.data(), 0);
    return out;
}

// Word 0x11223344 is stored as bytes 44 33 22 11, whatever the byte order of the host. wordAt() is
// the exact inverse.
void putWord(Block &b, int index, quint32 word)
{
    for (int i = 0; i < 4; ++i)
        b[size_t(4 * index + i)] = uint8_t(word >> (8 * i));
}

quint32 wordAt(const Block &b, int index)
{
    quint32 w = 0;
    for (int i = 3; i >= 0; --i)
        w = w << 8 | b[size_t(4 * index + i)];
    return w;
}

// Gives the bytes in block order, in lower-case hex: wordAt() reads them least significant first
// and ToLeHexKeyWord() turns them round again. Bytes 01 02 03 04 become word 0x04030201 and then
// the text "01020304". Fewer words give only the front of the block.
QString blockText(const Block &b, int words = 4)
{
    QString out;
    for (int i = 0; i < words; ++i)
        out += ToLeHexKeyWord(wordAt(b, i));
    return out;
}

// An empty text passes, so callers check the length or emptiness themselves.
bool isHex(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// Byte reading: the bytes of the value's whole 8-digit groups in text order, from block
// byte `at` on.
void putBytes(Block &b, int at, const QString &hex)
{
    // A 16-digit value put at byte 8 fills bytes 8 to 15. There is no bounds check here: the digit
    // limit given to keyValue() is what keeps the writes inside the block.
    for (int i = 0; i + 1 < hex.size() / 8 * 8; i += 2)
        b[size_t(at + i / 2)] = uint8_t(hex.midRef(i, 2).toUInt(nullptr, 16));
}

// Number reading: each group of 8 digits is a word, stored least significant byte first.
void putWords(Block &b, int firstWord, const QString &hex)
{
    // "11223344" lands as 44 33 22 11 here, where putBytes() would store 11 22 33 44. The two
    // readings are not interchangeable: swapping them changes the key and all that is encrypted
    // with it.
    for (int g = 0; g < hex.size() / 8; ++g)
        putWord(b, firstWord + g, hex.midRef(8 * g, 8).toUInt(nullptr, 16));
}

// The rows of one line by address (letter case ignored) or by column name.
class Line {
public:
    // Only a reference is kept, and the lookups return pointers into the same list, so the
    // caller's rows must outlive this object and stay unchanged while a found row is in use.
    explicit Line(const QList<CfgPackRow> &rows) : m_rows(rows) {}

    // The cells are taken in column order: of a column given twice the later one counts.
    const CfgPackRow *byAddress(const QString &addr) const
    {
        const CfgPackRow *found = nullptr;
        for (const CfgPackRow &r : m_rows) {
            if (r.address.compare(addr, Qt::CaseInsensitive) == 0)
                found = &r;
        }
        return found;
    }
    const CfgPackRow *byName(const QString &name) const
    {
        const CfgPackRow *found = nullptr;
        for (const CfgPackRow &r : m_rows) {
            if (r.name == name)
                found = &r;
        }
        return found;
    }

private:
    const QList<CfgPackRow> &m_rows;
};

// A key value of hex digits, present and not longer than its block part holds. Refusal
// texts name the address, never the value.
bool keyValue(const CfgPackRow *row, const QString &addr, int maxDigits, QString *value,
              QString *error)
{
    // A column that is not in the line and one with an empty cell are refused alike, so callers
    // can pass a lookup result without testing it for null.
    if (!row || row->value.isEmpty()) {
        *error = QStringLiteral(" Error:[SEC File Generation] the key pack line has no %1 value!").arg(addr);
        return false;
    }
    if (row->value.size() > maxDigits || !isHex(row->value)) {
        *error = QStringLiteral(" Error:[SEC File Generation] the %1 value is not valid: at most %2 hex digits!")
                     .arg(addr).arg(maxDigits);
        return false;
    }
    *value = row->value;
    return true;
}

// A value that must have exactly `digits` hex digits; `message` is the refusal.
bool exactKey(const CfgPackRow *row, int digits, const QString &message, QString *value,
              QString *error)
{
    if (!row || row->value.size() != digits || !isHex(row->value)) {
        *error = message;
        return false;
    }
    *value = row->value;
    return true;
}

QByteArray threeLines(const QStringList &headers, const QStringList &addresses,
                      const QStringList &values)
{
    // The headers and addresses bring their own commas, while the values are joined with commas
    // here. A caller thus decides itself whether the last header and address end in one.
    return (headers.join(QString()) + QLatin1Char('\n') + addresses.join(QString()) + QLatin1Char('\n')
            + values.join(QLatin1Char(',')) + QLatin1Char('\n'))
        .toLatin1();
}

// For each efuse, the key block is the efuse value followed by 8 bytes from the line. The
// plaintext encrypted with it gives the mic, and the mic encrypted once more with the same key
// gives the g_ key. The second set is read and written only when efuse1 is asked for.
Result qmx3820(const Inputs &in)
{
    Result r;
    const Line line(in.line);
    QString key0, key1, plain0, plain1, iv;
    EfusePair efuse0, efuse1;
    // The efuse values are read by the efuse rule itself: 16 hex digits, nothing else.
    const auto efuseValue = [&r](const CfgPackRow *row, EfusePair *pair, const QString &message) {
        // Only a wrong format is refused at this point. Parity and limit problems also leave the
        // pair filled in, and they are judged further down, after the line has been marked as
        // consumed.
        if (!row || judgeEfuseValue(row->value, pair) == EfuseProblem::NotSixteenHexDigits) {
            r.error = message;
            return false;
        }
        return true;
    };
    // Every value must be in the line, the IV too: a missing column would otherwise give
    // each chip the same all-zero IV without a word.
    if (!efuseValue(line.byAddress("FFFFFF00"), &efuse0, QStringLiteral("efuse0 key is not valid!!!"))
        || (in.efuse1 && !efuseValue(line.byAddress("FFFFFF01"), &efuse1, QStringLiteral("efuse1 key is not valid!!!")))
        || !keyValue(line.byAddress("2808"), "2808", 16, &key0, &r.error)
        || !keyValue(line.byAddress("2810"), "2810", 32, &plain0, &r.error)
        || !keyValue(line.byAddress("2830"), "2830", 32, &iv, &r.error)
        || (in.efuse1 && (!keyValue(line.byAddress("2908"), "2908", 16, &key1, &r.error)
                          || !keyValue(line.byAddress("2910"), "2910", 32, &plain1, &r.error))))
        return r;
    // The refusals above leave the line unconsumed; the efuse refusals below return with consumed
    // set and ok still false.
    r.consumed = true;

    Block k0{}, k1{}, p0{}, p1{}, ivBlock{};
    // The efuse words are stored least significant byte first, but the line's half of the key in
    // text order. Efuse value 0011223344556677 starts the block with 33 22 11 00 77 66 55 44.
    putWord(k0, 0, efuse0.word0);
    putWord(k0, 1, efuse0.word1);
    putBytes(k0, 8, key0);
    putBytes(p0, 0, plain0);
    putBytes(ivBlock, 0, iv);
    const Block m0 = encrypt(k0, p0), g0 = encrypt(k0, m0);
    Block m1{}, g1{};
    const EfuseProblem problem0 = judgeEfusePair(efuse0);
    if (in.efuse1) {
        putWord(k1, 0, efuse1.word0);
        putWord(k1, 1, efuse1.word1);
        putBytes(k1, 8, key1);
        putBytes(p1, 0, plain1);
        m1 = encrypt(k1, p1);
        g1 = encrypt(k1, m1);
        const EfuseProblem problem1 = judgeEfusePair(efuse1);
        // Parity is tested over both pairs before the limit is: if one pair is above the limit and
        // the other has even parity, the parity message is the one given.
        if (problem0 == EfuseProblem::EvenParity || problem1 == EfuseProblem::EvenParity) {
            r.error = QStringLiteral("efuse01 key is not even value!!!");
            return r;
        }
        if (problem0 != EfuseProblem::None || problem1 != EfuseProblem::None) {
            r.error = QStringLiteral("efuse01 key is not valid!!!");
            return r;
        }
    } else {
        if (problem0 == EfuseProblem::EvenParity) {
            r.error = QStringLiteral("efuse0 key is not even value!!!");
            return r;
        }
        if (problem0 != EfuseProblem::None) {
            r.error = QStringLiteral("efuse0 key is not valid!!!");
            return r;
        }
    }

    QStringList headers{"#sec_key,", "#sec_plaintext,", "#sec_mic,", "#iv,", "#g_sec_key,"};
    QStringList addresses{"2808-M,", "2810-M,", "2820-M,", "2830-M,", "FFF0-M,"};
    // The first 16 digits of the key block are the efuse half; mid(16) leaves them out, so the sec
    // text holds only the half that came from the line. The efuse half goes into the efuse text
    // alone.
    QStringList values{blockText(k0).mid(16), blockText(p0), blockText(m0), blockText(ivBlock),
                       blockText(g0)};
    const auto efuseText = [](const EfusePair &pair) {
        // Here the words are written in reading order, so the efuse text shows the digits as the
        // line gave them, in lower case.
        return ToLeHexKeyWord2(pair.word0) + ToLeHexKeyWord2(pair.word1);
    };
    if (in.efuse1) {
        headers << "#ota_sec_key," << "#ota_plaintext," << "#ota_sec_mic," << "#g_ota_sec_key";
        addresses << "2908-M," << "2910-M," << "2920-M," << "FFF1-M";
        values << blockText(k1).mid(16) << blockText(p1) << blockText(m1) << blockText(g1);
        r.efuseText = ("#efuse0,#efuse1\nFFFFFF00-K,FFFFFF01-K\n" + efuseText(efuse0) + "\t,"
                       + efuseText(efuse1) + "\t\n")
                          .toLatin1();
    } else {
        // Without the second set, g_sec_key is the last column and loses its comma; otherwise the
        // last column added above has none to begin with.
        headers.last().chop(1);
        addresses.last().chop(1);
        r.efuseText = ("#efuse0\nFFFFFF00-K\n" + efuseText(efuse0) + "\t\n").toLatin1();
    }
    r.secText = threeLines(headers, addresses, values);
    r.ok = true;
    return r;
}

// Half of the key and the whole plaintext come from the configured constants, the other half of
// the key and the IV from the line. The address of the sec_key column chooses between two address
// layouts for the output.
Result qmx3856(const Inputs &in)
{
    Result r;
    const Line line(in.line);
    // The key is found by its name because its address differs between the layouts and is needed
    // below to tell them apart.
    const CfgPackRow *secKey = line.byName(QStringLiteral("sec_key"));
    QString key, iv;
    if (!exactKey(secKey, 16, QStringLiteral("flash key is not valid!!!"), &key, &r.error))
        return r;
    // Either address is taken whatever the layout, and the later of two matching columns counts.
    // The key's own row is passed over, so it can never serve as the IV too.
    const CfgPackRow *ivRow = nullptr;
    for (const CfgPackRow &row : in.line) {
        if (&row != secKey && (row.address.compare("1fff80b0", Qt::CaseInsensitive) == 0
                               || row.address.compare("2820", Qt::CaseInsensitive) == 0))
            ivRow = &row;
    }
    if (!keyValue(ivRow, QStringLiteral("iv (1fff80b0 or 2820)"), 32, &iv, &r.error))
        return r;
    // The sizes must be right before the copies below read 8 and 16 bytes. The test also stands
    // before consumed is set, so missing configuration does not use up a line.
    if (in.constants.keyHalf3856.size() != 8 || in.constants.plain3856.size() != 16) {
        r.error = QStringLiteral(" Error:[SEC File Generation] the QMX3856 key constants are not set!");
        return r;
    }
    r.consumed = true;

    // secKey cannot be null here, since exactKey() refuses a missing row.
    const bool romLayout = secKey->address.compare("1fff8098", Qt::CaseInsensitive) == 0;
    Block k{}, p{}, ivBlock{};
    putWords(k, 0, key);
    std::copy(in.constants.keyHalf3856.begin(), in.constants.keyHalf3856.begin() + 8, k.begin() + 8);
    std::copy(in.constants.plain3856.begin(), in.constants.plain3856.begin() + 16, p.begin());
    putBytes(ivBlock, 0, iv);
    const Block m = encrypt(k, p), g = encrypt(k, m);
    const QStringList headers{"#sec_key,", "#sec_mic,", "#iv,", "#g_sec_key"};
    const QStringList addresses = romLayout
                                      ? QStringList{"1fff8098-M,", "1fff80a0-M,", "1fff80b0-M,", "FFF0-M"}
                                      : QStringList{"2808-M,", "2810-M,", "2820-M,", "FFF0-M"};
    // Only the first two words of the key block are written, the 8 bytes that came from the line;
    // the constant half does not appear in the file.
    r.secText = threeLines(headers, addresses,
                           {blockText(k, 2), blockText(m), blockText(ivBlock), blockText(g)});
    r.ok = true;
    return r;
}

// Adds 15 random bits to the base and keeps the top hex digit from being 0. Base 0x0FFFFFF0 with
// random 5 gives 0x0FFFFFF5, which is raised to 0x1FFFFFF5; base 0x12340000 with random 0x8001
// gives 0x12340001, as bit 15 is masked off.
quint32 opkeyWord(quint32 base, quint16 random)
{
    quint32 w = base + (random & 0x7FFFu);
    if (w < 0x10000000u)
        w += 0x10000000u;
    return w;
}

// The line gives the whole 16-byte key here, and there is no efuse text. The random numbers come
// in with the inputs, so equal inputs give equal output.
Result qmx3830(const Inputs &in)
{
    Result r;
    const Line line(in.line);
    QString key;
    if (!exactKey(line.byAddress("1fff8098"), 32, QStringLiteral("flash key is not valid!!!"), &key, &r.error))
        return r;
    // The chip ID is optional, but a column that is present must hold exactly 13 ASCII characters:
    // an empty cell is refused, not treated as absent.
    const CfgPackRow *chipId = line.byAddress("1fff80a8");
    QString chipIdText;
    if (chipId) {
        if (chipId->value.size() != 13) {
            r.error = QStringLiteral("chip ID is not valid!");
            return r;
        }
        for (const QChar c : chipId->value) {
            if (c.unicode() > 0x7F) {
                r.error = QStringLiteral("chip ID is not valid!");
                return r;
            }
            // Each character becomes two upper-case digits, 'A' giving "41", so the ID fills 26
            // digits. The padding matters for codes below 0x10.
            chipIdText += QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
    }
    if (in.constants.plain3830.size() != 16) {
        r.error = QStringLiteral(" Error:[SEC File Generation] the QMX3830/3833 key constants are not set!");
        return r;
    }
    r.consumed = true;

    Block k{}, p{}, x{};
    putWords(k, 0, key);
    std::copy(in.constants.plain3830.begin(), in.constants.plain3830.begin() + 16, p.begin());
    const Block m = encrypt(k, p);
    const quint32 w = opkeyWord(in.constants.opkeyC1, in.r1);
    const quint32 v = opkeyWord(in.constants.opkeyC2, in.r2);
    // The first operation word is the last word of an otherwise zero block, and that block
    // encrypted with the line's key is the opkey_bb value.
    putWord(x, 3, w);
    const Block b = encrypt(k, x);

    QStringList headers{"#sec_key,", "#g_sec_key,"};
    QStringList addresses{"1fff8098-M,", "1fff80c0-O,"};
    QStringList values{blockText(k), blockText(m)};
    if (chipId) {
        headers << "#iv,";
        addresses << "1fff80a8-M,";
        values << chipIdText;
    }
    headers << "#opkey_aa," << "#opkey_bb,";
    addresses << "xxxxxxxx-O," << "xxxxxxxx-O,";
    // The two words are one value with different byte orders: w is written least significant byte
    // first, v in reading order. If both were 0x12345678, the text would be "7856341212345678".
    values << ToLeHexKeyWord(w) + ToLeHexKeyWord2(v) << blockText(b);
    r.secText = threeLines(headers, addresses, values);
    r.ok = true;
    return r;
}

}  // namespace

Family familyOf(int chipVersion)
{
    switch (Chip::familyOf(chipVersion)) {
    case Chip::Family::Qmx3820: return Family::Qmx3820;
    case Chip::Family::Qmx3856: return Family::Qmx3856;
    case Chip::Family::Qmx3830: return Family::Qmx3830;
    default: return Family::None;
    }
}

// True when the two words together have an odd number of set bits. The XOR of the words keeps that
// parity, and each fold halves the width that holds it until bit 0 has the answer: {1, 0} gives
// true, {3, 0} and {1, 1} give false.
bool WordPairParity(const quint32 pair[2])
{
    quint32 x = pair[0] ^ pair[1];
    x ^= x >> 16;
    x ^= x >> 8;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return x & 1u;
}

EfuseProblem judgeEfusePair(const EfusePair &pair)
{
    const quint32 words[2] = {pair.word0, pair.word1};
    // Parity is judged before the limit, so a pair that fails both is reported as EvenParity.
    if (!WordPairParity(words))
        return EfuseProblem::EvenParity;
    // The top two bits of word1 must be clear.
    if (pair.word1 > 0x3FFFFFFFu)
        return EfuseProblem::Word1AboveLimit;
    return EfuseProblem::None;
}

EfuseProblem judgeEfuseValue(const QString &value, EfusePair *pair)
{
    // On a format error the caller's pair is left untouched. In the other cases it is filled in,
    // even when the judgement is a refusal, and qmx3820() relies on that to judge the pair again
    // later.
    if (value.size() != 16 || !isHex(value))
        return EfuseProblem::NotSixteenHexDigits;
    EfusePair p;
    p.word0 = value.leftRef(8).toUInt(nullptr, 16);
    p.word1 = value.midRef(8, 8).toUInt(nullptr, 16);
    if (pair)
        *pair = p;
    return judgeEfusePair(p);
}

// Turns the byte order of the word round: 0x12345678 gives "78563412".
QString ToLeHexKeyWord(qint64 value)
{
    const QString w = ToLeHexKeyWord2(value);
    return w.mid(6, 2) + w.mid(4, 2) + w.mid(2, 2) + w.mid(0, 2);
}

QString ToLeHexKeyWord2(qint64 value)
{
    // The cast drops everything above 32 bits, so the text has exactly 8 digits, which the cutting
    // in ToLeHexKeyWord() needs.
    return QString::number(quint32(value), 16).rightJustified(8, QLatin1Char('0'));
}

bool isKeyPackName(const QString &packPath)
{
    const QString name = QFileInfo(packPath).fileName();
    // The name is cut at its first dot: "lot7.key.csv" is a key pack, "lot7.a.key.csv" is not. The
    // comparison minds letter case.
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1) == QLatin1String("key.csv");
}

QString secFilePath(const QString &packPath)
{
    const QFileInfo info(packPath);
    const QString name = info.fileName();
    // "lot7.key.csv" gives "lot7.sec.csv" in the same folder. For a name without a dot, left(-1)
    // returns the whole name and the ending is added to it.
    return info.absolutePath() + QLatin1Char('/') + name.left(name.indexOf(QLatin1Char('.')))
           + QLatin1String(".sec.csv");
}

QString efuseFilePath(const QString &packPath)
{
    return QFileInfo(packPath).absolutePath() + QLatin1String("/efuse_wr.csv");
}

// Either the header line or the address line is enough to declare the second efuse. A text of
// fewer than two lines declares nothing, even if its header names it.
bool declaresEfuse1(const QString &packText)
{
    const QStringList lines = packText.split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return false;
    // The cell is taken by value because remove() changes it.
    for (QString cell : lines.at(0).split(QLatin1Char(','))) {
        if (cell.remove(QLatin1Char('#')).trimmed() == QLatin1String("efuse1"))
            return true;
    }
    for (const QString &cell : lines.at(1).split(QLatin1Char(','))) {
        // Only the part before the first '-' is compared, so "FFFFFF01-K" matches.
        if (cell.section(QLatin1Char('-'), 0, 0).trimmed().compare("FFFFFF01", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Result generate(const Inputs &in)
{
    switch (in.family) {
    case Family::Qmx3820: return qmx3820(in);
    case Family::Qmx3856: return qmx3856(in);
    case Family::Qmx3830: return qmx3830(in);
    case Family::None: break;
    }
    Result r;
    r.error = QStringLiteral(" Error:[SEC File Generation] this chip model has no key files!");
    return r;
}

QString journalPath(const QString &efusePath)
{
    return efusePath + QStringLiteral(".tebrix-journal");
}

bool isPairFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    // Something must stand before the first dot, so a bare ".sec.csv" does not count as a sec
    // file.
    return name == QLatin1String("efuse_wr.csv") || (dot > 0 && name.mid(dot + 1) == QLatin1String("sec.csv"));
}

namespace {

const QByteArray kJournalHead = "tebrix key file pair 1\n";

// head, the sec file's name, then each file as its byte count on a line and its bytes.
QByteArray journalText(const QString &secName, const QByteArray &secText, const QByteArray &efuseText)
{
    // The byte counts let the texts hold any bytes, line ends included, without escaping: a text
    // "ab" with its LF is written as "3", LF, "ab", LF. The counts are of encoded bytes, not
    // characters.
    return kJournalHead + secName.toUtf8() + '\n' + QByteArray::number(secText.size()) + '\n' + secText
           + QByteArray::number(efuseText.size()) + '\n' + efuseText;
}

// What a journal holds: both texts in full, so the pair can be written again without the key pack
// it came from.
struct Journal {
    QString secName;
    QByteArray secText;
    QByteArray efuseText;
};

// Takes the text up to the next LF and moves `at` behind it. Without an LF it fails and leaves
// `at` alone, so a cut-off line is never taken as a whole one.
bool takeLine(const QByteArray &text, int *at, QByteArray *line)
{
    const int end = text.indexOf('\n', *at);
    if (end < 0)
        return false;
    *line = text.mid(*at, end - *at);
    *at = end + 1;
    return true;
}

bool takeCounted(const QByteArray &text, int *at, QByteArray *bytes)
{
    QByteArray count;
    bool ok = false;
    if (!takeLine(text, at, &count))
        return false;
    const int n = count.toInt(&ok);
    // The count is compared with the bytes that remain, not added to the position, so a huge count
    // cannot overflow.
    if (!ok || n < 0 || n > text.size() - *at)
        return false;
    *bytes = text.mid(*at, n);
    *at += n;
    return true;
}

std::optional<Journal> parseJournal(const QByteArray &text)
{
    if (!text.startsWith(kJournalHead))
        return std::nullopt;
    int at = kJournalHead.size();
    QByteArray name;
    Journal j;
    // The texts must end exactly at the end of the journal: one cut short fails in a take, one
    // with bytes left over fails on the position.
    if (!takeLine(text, &at, &name) || !takeCounted(text, &at, &j.secText) || !takeCounted(text, &at, &j.efuseText)
        || at != text.size())
        return std::nullopt;
    j.secName = QString::fromUtf8(name.constData(), name.size());
    // A name, never a path: the sec file lies beside the efuse file. A NUL is no part of
    // a name the tool wrote: the journal is broken.
    if (name.contains('\0') || !j.secName.endsWith(QLatin1String(".sec.csv")) || j.secName.contains(QLatin1Char('/'))
        || j.secName.contains(QLatin1Char('\\')) || j.secName.startsWith(QLatin1Char('.')))
        return std::nullopt;
    return j;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The new sec files of interrupted runs in the folder, whichever pack they were made
// from: a run that reads the efuse file knows no sec file's name, and the next write of
// another pack's name may never come, while each holds a line's keys.
bool removeOtherSecLeftovers(const QString &folder, QStringList *removed, QString *error)
{
    // isPairFile() accepts the efuse file as well, so it is excluded by name: recoverPair() deals
    // with the efuse file's temporary itself.
    return WholeFile::removeLeftovers(folder, [](const QString &name) {
        return name != QLatin1String("efuse_wr.csv") && isPairFile(name);
    }, removed, error);
}

void noteRemoved(const QStringList &left, QStringList *notes)
{
    if (!left.isEmpty())
        notes->append(QStringLiteral("[SEC File Generation] removed the unfinished new key files of an interrupted run "
                                     "(%1); the earlier key files stay as they were").arg(left.join(QStringLiteral(", "))));
}

}  // namespace

// Brings the folder to a state where the pair is whole: with a journal both files are written
// again from it, without one only temporaries are removed. Anything doubtful is refused and left
// in place for the user. Both `said` and `error` may be null, and an empty secPath means that the
// caller knows no sec file.
bool recoverPair(const QString &efusePath, const QString &secPath, QStringList *said, QString *error)
{
    QStringList ownNotes;
    QStringList *notes = said ? said : &ownNotes;
    const QString journal = journalPath(efusePath);
    const QString folder = QFileInfo(efusePath).absolutePath();
    const QFileInfo info(journal);
    QString reason;
    const auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // The link test must come before exists(), which follows links and would report a dangling one
    // as no file at all.
    if (info.isSymLink()) {
        // Never read through a link: keys from elsewhere would land in the pair. Nor is it
        // taken away as if there were no journal: a pair left half replaced (the sec file
        // of one line beside the efuse file of another) would then pass as whole.
        return refuse(QStringLiteral("%1 is a symbolic link, no journal of a key file pair: remove it to go on")
                          .arg(shown(journal)));
    } else if (info.exists()) {
        if (!info.isFile())
            return refuse(QStringLiteral("%1 is not a regular file: remove it to go on").arg(shown(journal)));
        // Only a journal this user's run wrote (owner-only) is taken: keys planted by
        // someone else must never land in the pair.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
#if defined(Q_OS_UNIX)
        // The owner can be compared only on Unix; elsewhere the permission bits alone decide.
        const bool ours = info.ownerId() == uint(::geteuid());
#else
        const bool ours = true;
#endif
        if (!ours || (info.permissions() & others))
            return refuse(QStringLiteral("%1 is not the user's own owner-only journal: remove it to go on")
                              .arg(shown(journal)));
        QByteArray text;
        if (!WholeFile::read(journal, &text, &reason))
            return refuse(reason);
        const std::optional<Journal> j = parseJournal(text);
        if (!j)
            return refuse(QStringLiteral("%1 is no journal of a key file pair: remove it to go on").arg(shown(journal)));
        // The sec file's name comes from the journal, not from secPath: the interrupted run may
        // have worked on another pack.
        const QString sec = folder + QLatin1Char('/') + j->secName;
        // Both files are written whichever of them had already been replaced: writing the same
        // bytes again changes nothing, so this step can be interrupted and repeated.
        if (!WholeFile::write(sec, j->secText, WholeFile::Access::OwnerOnly, &reason)
            || !WholeFile::write(efusePath, j->efuseText, WholeFile::Access::OwnerOnly, &reason))
            return refuse(QStringLiteral("the key file pair an interrupted run left half replaced cannot be "
                                         "completed: ") + reason);
        // The journal goes only after both writes have succeeded; removed sooner, a second
        // interruption would leave a mixed pair with nothing to complete it from.
        if (!QFile::remove(journal))
            return refuse(QStringLiteral("Cannot remove %1").arg(shown(journal)));
        notes->append(QStringLiteral("[SEC File Generation] completed the key file pair %1 and %2 that an interrupted "
                                     "run left half replaced").arg(shown(sec), shown(efusePath)));
        QStringList left;
        if (!removeOtherSecLeftovers(folder, &left, &reason))
            return refuse(reason);
        noteRemoved(left, notes);
        return true;
    }
    // No journal: a run stopped before it left the previous pair whole; its new files go.
    QStringList left;
    QStringList temporaries{WholeFile::temporaryPath(efusePath), WholeFile::temporaryPath(journal)};
    if (!secPath.isEmpty())
        temporaries.prepend(WholeFile::temporaryPath(secPath));
    for (const QString &t : temporaries) {
        const QFileInfo ti(t);
        // exists() is false for a dangling link, so links are asked for separately and removed
        // too.
        if (!ti.exists() && !ti.isSymLink())
            continue;
        if (!Platform::RemoveLeftover(t, &reason))
            return refuse(reason);
        left.append(shown(t));
    }
    if (!removeOtherSecLeftovers(folder, &left, &reason))
        return refuse(reason);
    noteRemoved(left, notes);
    return true;
}

// With an empty efuse text only the sec file is written, and no journal is needed. `error` must
// not be null, as the refusals write to it unchecked; `notes` may be null.
bool writeFiles(const QString &secPath, const QByteArray &secText, const QString &efusePath,
                const QByteArray &efuseText, QString *error, QStringList *notes)
{
    QStringList ownNotes;
    QStringList *said = notes ? notes : &ownNotes;
    QString reason;
    const auto refuse = [&](const QString &text) {
        *error = QStringLiteral(" Error:[SEC File Generation] ") + text;
        return false;
    };
    // Recovery comes first: the journal written below would replace an older one and lose the pair
    // it was to complete.
    if (!recoverPair(efusePath, secPath, said, &reason))
        return refuse(reason);
    // Bytes as given: the production line reads LF line ends on every platform.
    if (efuseText.isEmpty())
        return WholeFile::write(secPath, secText, WholeFile::Access::OwnerOnly, &reason) || refuse(reason);
    // Both files are on the disk before either replaces an older one, so a full disk
    // leaves the previous pair as it was.
    WholeFile sec(secPath, WholeFile::Access::OwnerOnly), efuse(efusePath, WholeFile::Access::OwnerOnly);
    if (!sec.stage(secText, &reason) || !efuse.stage(efuseText, &reason))
        return refuse(reason);  // the staged files go with their objects
    // The point of no return: from here on the new pair is completed, now or by the
    // next run from the journal.
    const QString journal = journalPath(efusePath);
    // If the journal cannot be written, neither old file has been replaced yet, so the earlier
    // pair still stands.
    if (!WholeFile::write(journal, journalText(QFileInfo(secPath).fileName(), secText, efuseText),
                          WholeFile::Access::OwnerOnly, &reason))
        return refuse(reason);
    // A failed first commit skips the second. The journal is kept on purpose, since it holds both
    // texts for the next run.
    if (!sec.commit(&reason) || !efuse.commit(&reason))
        return refuse(reason + QStringLiteral("; the next run completes the pair from ") + shown(journal));
    // Both files are in place by now, so a journal that stays behind is only noted and the call
    // still succeeds.
    if (!QFile::remove(journal))
        said->append(QStringLiteral("[SEC File Generation] Cannot remove %1; the next run writes the same pair "
                                    "from it again").arg(shown(journal)));
    return true;
}

}  // namespace KeyFiles
