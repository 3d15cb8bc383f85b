/*
 * Converts between numbers, bytes and the hex text used for registers, opcodes and flash commands,
 * and holds small helpers for CSV lines, bits and rounding. The functions keep no state and return
 * new values, so they can be called in any order. Bad input does not raise an error: it gives an
 * empty text, 0 or false, or passes through unchanged. The padding functions lengthen short text
 * but do not cut long text, except in ToLeHexWord.
 */
#include "app/hextext.h"

#include <QRegExp>
#include <algorithm>

bool HexText::IsEmptyText(const QString &text)
{
    return text.isEmpty();
}

bool HexText::IsHexDigits(const QString &text, int digits)
{
    // A digits value of 0 or less accepts any length except empty.
    if (text.isEmpty() || (digits > 0 && text.size() != digits))
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        // Plain ASCII ranges, because QChar's own digit test also accepts digits of other scripts.
        const ushort u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    });
}

QByteArray HexText::PadHexLeft(int n, const QByteArray &digits)
{
    const int want = 2 * n;
    if (digits.size() >= want)
        return digits;
    return QByteArray(want - digits.size(), '0') + digits;
}

QString HexText::PadHexText(const QString &text, int n)
{
    return QString::fromLocal8Bit(PadHexLeft(n, text.toUpper().toLocal8Bit()));
}

// A value of 10 with n = 2 gives "000A"; -1 gives "FFFFFFFF", longer than the four digits asked
// for.
QString HexText::ToHexText(int value, int n)
{
    // The value's bit pattern, so a negative int gives its 32-bit two's complement digits.
    return QString::number(static_cast<quint32>(value), 16).toUpper().rightJustified(2 * n, '0');
}

QString HexText::ToLeHexWord(const QString &wordText)
{
    // The last argument cuts longer text to its first 8 characters. "1234" becomes "00001234" and
    // returns as "34120000".
    const QString w = wordText.rightJustified(8, '0', true);
    return w.mid(6, 2) + w.mid(4, 2) + w.mid(2, 2) + w.mid(0, 2);
}

QByteArray HexText::ReverseBytes(const QByteArray &bytes)
{
    QByteArray r = bytes;
    std::reverse(r.begin(), r.end());
    return r;
}

QString HexText::FfFillText()
{
    // 480 digits stand for 240 bytes of FF.
    return QString(480, QLatin1Char('f'));
}

QString HexText::MakeOpcodeHex(const QString &ocf, const QString &ogf)
{
    bool ok = false;
    uint c = ocf.toUInt(&ok, 16);
    if (!ok)
        c = 0;
    uint g = ogf.toUInt(&ok, 16);
    if (!ok)
        g = 0;
    // With ogf "3" and ocf "3" this is 0xC03, returned as "0C03". The ocf has to fit in 10 bits
    // (at most 3FF) to stay clear of the ogf.
    return ToHexText(static_cast<int>((g << 10) | c), 2);
}

QStringList HexText::SplitCsvFields(const QString &line)
{
    QStringList fields = line.split(QLatin1Char(','));
    for (QString &f : fields) {
        // Trimming comes before the quotes go, so blanks inside quotes are kept. Commas inside
        // quotes have already split the field.
        f = f.trimmed().remove(QLatin1Char('"'));
        // Only a field with a lower-case 0x is changed to upper case: "0x1f" gives "1F", while
        // "1f" stays.
        if (f.contains(QLatin1String("0x"))) {
            f.remove(QLatin1String("0x"));
            f = f.toUpper();
        }
    }
    return fields;
}

QString HexText::RegCapture(const QString &pattern, const QString &text, int n)
{
    QRegExp re(pattern, Qt::CaseSensitive);
    // No match and an empty capture both give empty text; n = 0 returns the whole match.
    if (re.indexIn(text) < 0)
        return QString();
    return re.cap(n).trimmed();
}

bool HexText::BitOf(quint8 byte, int bit)
{
    // The range is tested first because shifting by a negative count is undefined.
    return bit >= 0 && bit < 8 && ((byte >> bit) & 1u);
}

int HexText::Join15Bits(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return 0;
    // The top bit of the first byte is dropped: 81 02 gives 0x0102. The casts keep bytes from 0x80
    // up from being sign-extended.
    return ((static_cast<quint8>(bytes[0]) & 0x7F) << 8) | static_cast<quint8>(bytes[1]);
}

int HexText::AlignUp4(int value)
{
    // Rounds towards +infinity also for negative values (-5 gives -4).
    const int rem = ((value % 4) + 4) % 4;
    // 5 has remainder 1 and gives 8; 8 has remainder 0 and stays.
    return rem ? value + (4 - rem) : value;
}

quint32 HexText::FlashCmdWord(int opcode, int addrBytes, int readBytes, int writeBytes,
                              int modeFlag, int dummyCycles)
{
    // Each count is masked to its field so a wrong value cannot spill into its neighbours.
    quint32 w = static_cast<quint32>(opcode & 0xFF) << 24;
    // Counts are stored less one beside an enable bit, and 0 leaves both clear. Opcode 0x9F with 3
    // bytes to read and all else 0 gives 0x9FA00001. Read and write counts run from 1 to 8,
    // address bytes from 1 to 4.
    if (readBytes != 0)
        w |= (1u << 23) | ((static_cast<quint32>(readBytes - 1) & 7u) << 20);
    if (addrBytes != 0)
        w |= (1u << 19) | ((static_cast<quint32>(addrBytes - 1) & 3u) << 16);
    if (modeFlag != 0)
        w |= 1u << 18;
    if (writeBytes != 0)
        w |= (1u << 15) | ((static_cast<quint32>(writeBytes - 1) & 7u) << 12);
    // Dummy cycles are stored as they are, 0 to 31, with no enable bit.
    w |= (static_cast<quint32>(dummyCycles) & 0x1Fu) << 7;
    return w | 1u;
}

FW_REPORT HexText::MakeFwReport(quint8 flag, const QString &text)
{
    FW_REPORT r;
    r.flag = flag;
    r.text = text;
    return r;
}
