// Intel-HEX reader: cuts a file into image parts at extended address and end records.
#include <QVector>

#include <cstring>

#include "app/wholefile.h"
#include "image/intelhex.h"

namespace {

// A record that passed the checks, its text a view of the file's bytes (nothing copied):
// address texts and data digits are taken with their case.
struct Record {
    int line = 0;        // 0-based line number
    QByteArray text;     // the trimmed line, starting with ':'
    int count = 0;
    quint16 offset = 0;
    QByteArray type;     // two characters, compared as text
    QByteArray dataDigits() const { return text.mid(9, 2 * count); }
    QByteArray offsetDigits() const { return text.mid(3, 4); }
};

QString hexText(quint32 value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

constexpr quint32 kMaxImageBytes = kMaxHexImageBytes;

QString describe(const QString &fileName, int line, const QString &what)
{
    return QStringLiteral("%1 line %2: %3").arg(fileName).arg(line + 1).arg(what);
}

// Checks one non-empty line; on failure returns the reason.
QString checkRecord(const QByteArray &text, Record *rec)
{
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        return QStringLiteral("a NUL byte at column %1").arg(nul + 1);
    if (!text.startsWith(':'))
        return QStringLiteral("not an Intel-HEX record (no leading ':')");
    const int digits = text.size() - 1;
    for (int i = 1; i < text.size(); ++i) {
        const uchar c = uchar(text[i]);
        if (hexDigitValue(char(c)) >= 0)
            continue;
        const QString shown = (c >= 0x20 && c < 0x7F)
            ? QStringLiteral("'%1'").arg(QChar(c))
            : QStringLiteral("0x%1").arg(hexText(c, 2));
        return QStringLiteral("not a hex record (character %1 at column %2)").arg(shown).arg(i + 1);
    }
    if (digits < 10 || digits % 2 != 0)
        return QStringLiteral("record too short or of odd length (%1 digits)").arg(digits);
    const int byteCount = digits / 2;
    auto byteAt = [&text](int i) {
        return quint8(hexDigitValue(text[1 + 2 * i]) << 4 | hexDigitValue(text[2 + 2 * i]));
    };
    quint8 sum = 0;
    for (int i = 0; i < byteCount; ++i)
        sum = quint8(sum + byteAt(i));
    const int count = byteAt(0);
    if (byteCount != count + 5)
        return QStringLiteral("byte count %1 disagrees with the record length (%2 data bytes)")
            .arg(count).arg(byteCount - 5);
    if (sum != 0) {
        const quint8 given = byteAt(byteCount - 1);
        return QStringLiteral("checksum %1 is wrong, expected %2")
            .arg(hexText(given, 2), hexText(quint8(given - sum), 2));
    }
    rec->text = text;
    rec->count = count;
    rec->offset = quint16(byteAt(1) << 8 | byteAt(2));
    rec->type = text.mid(7, 2);
    if ((rec->type == "02" || rec->type == "04") && count != 2)
        return QStringLiteral("extended address record with %1 data bytes instead of 2").arg(count);
    // 03 and 05 give a start address, which an image does not need; anything else is a
    // record this reader does not know and would lose.
    if (byteAt(3) > 5)
        return QStringLiteral("unknown record type %1").arg(hexText(byteAt(3), 2));
    return QString();
}

// The lines of a text, each trimmed of the blanks and the CR around it, as views of the
// text's bytes: a file is walked without a copy of its lines.
class Lines {
public:
    explicit Lines(const QByteArray &all) : p_(all.constData()), end_(all.constData() + all.size()) {}
    // The next line and its 0-based number; false after the last one.
    bool next(QByteArray *line, int *number)
    {
        if (done_ || (p_ == end_ && !pendingLast_))
            return false;
        const char *nl = static_cast<const char *>(std::memchr(p_, '\n', size_t(end_ - p_)));
        const char *stop = nl ? nl : end_;
        const char *a = p_, *b = stop;
        while (a < b && isBlank(*a))
            ++a;
        while (b > a && isBlank(b[-1]))
            --b;
        *line = QByteArray::fromRawData(a, int(b - a));
        *number = line_++;
        // Like a split at every LF: a text ending in LF still has its empty last line.
        pendingLast_ = nl != nullptr;
        p_ = nl ? nl + 1 : end_;
        done_ = nl == nullptr;
        return true;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
    const char *p_;
    const char *end_;
    int line_ = 0;
    bool pendingLast_ = true;
    bool done_ = false;
};

// Where parts begin and end, by record type alone: the pass that counts the parts and the
// pass that builds them follow one rule. An extended address record closes the part
// before it, one of no byte included, unless nothing has begun since the start of the
// file or an end record (files joined behind one another list their own parts); an end
// record closes the part it ends, and in a file of nothing else its one empty part.
class PartCuts {
public:
    // Whether the record closes the part before it.
    bool closes(const QByteArray &type)
    {
        bool closing = false;
        if (type == "02" || type == "04") {
            closing = open_;
            open_ = true;
        } else if (type == "00") {
            open_ = true;
        } else if (type == "01") {
            closing = open_ || count_ == 0;
            open_ = false;
        }
        count_ += closing ? 1 : 0;
        return closing;
    }
    // A part has begun that no record has closed yet.
    bool open() const { return open_; }
    int count() const { return count_; }

private:
    bool open_ = false;
    int count_ = 0;
};

}  // namespace

QStringList splitHexLine(const QString &line)
{
    bool ok = false;
    const int count = line.mid(1, 2).toInt(&ok, 16);
    return {line.mid(1, 2), line.mid(3, 4), line.mid(7, 2), line.mid(9, 2 * (ok ? count : 0))};
}

bool readHexFileBytes(const QString &path, QByteArray *bytes, HexReadResult *failure, const QString &openFailure)
{
    QString reason;
    bool opened = false;
    if (WholeFile::read(path, bytes, &reason, &opened, kMaxHexTextBytes))
        return true;
    *failure = HexReadResult();
    failure->status = opened ? HexReadResult::ReadFailed : HexReadResult::OpenFailed;
    failure->error = opened ? reason : openFailure;
    return false;
}

HexReadResult readHexFile(const QString &path)
{
    QByteArray bytes;
    HexReadResult failure;
    if (!readHexFileBytes(path, &bytes, &failure))
        return failure;
    return readHexBytes(bytes, path);
}

HexReadResult readHexText(const QString &text, const QString &fileName)
{
    return readHexBytes(text.toLatin1(), fileName);
}

HexReadResult readHexBytes(const QByteArray &all, const QString &fileName, const LineMap &lineMap,
                           const HexReadOptions &options)
{
    HexReadResult result;
    // Line numbers in messages count the lines of the file the user gave.
    auto describeLine = [&](int line, const QString &what) {
        const int shown = line < lineMap.size() ? lineMap[line] : line;
        result.errorLine = shown + 1;
        return describe(fileName, shown, what);
    };

    // Check every record first: a file is taken whole or not at all. Nothing is kept of
    // this pass but the count of its parts: the records are read again below, so memory
    // follows the image, not the count of lines, and a file of more parts than the read
    // allows is refused before any of them costs a byte.
    {
        Lines lines(all);
        PartCuts cuts;
        QByteArray text;
        int i = 0;
        while (lines.next(&text, &i)) {
            if (text.isEmpty())
                continue;
            Record rec;
            const QString why = checkRecord(text, &rec);
            if (!why.isEmpty()) {
                result.status = HexReadResult::BadRecord;
                result.error = describeLine(i, why);
                return result;
            }
            cuts.closes(rec.type);
        }
        result.partCount = cuts.count();
        if (cuts.count() > options.maxParts) {
            result.status = HexReadResult::TooManyParts;
            result.error = QStringLiteral("%1 gives %2 parts; %3 holds %4 at most")
                               .arg(fileName)
                               .arg(cuts.count())
                               .arg(options.partsHolder.isEmpty() ? QStringLiteral("an image")
                                                                  : options.partsHolder)
                               .arg(options.maxParts);
            return result;
        }
    }
    const bool keep = options.keepParts;
    if (keep)
        result.parts.reserve(result.partCount);

    QByteArray addrText;
    bool addrGiven = false;   // an extended address record opened the current part
    QByteArray data;          // the current part's digits, when parts are kept
    quint32 size = 0;
    quint32 total = 0;        // bytes of the parts closed so far
    PartCuts cuts;
    bool haveLast = false;    // a data record belongs to the current part
    quint32 lastEnd = 0;      // offset + count of that record (may pass 0xFFFF)
    int lastLine = 0;         // the last record's line

    auto closePart = [&]() {
        const quint32 r = size % 4;
        if (r != 0) {
            if (keep)
                data.append(QByteArray(int(2 * (4 - r)), 'F'));
            size = size - r + 4;
        }
        if (size > 0)
            ++result.dataParts;
        if (keep)
            result.parts.append(HexPackPtr::create(HexPack::fromDigits(QByteArray::number(size, 16), addrText, data)));
        total += size;
    };
    auto startPart = [&](const QByteArray &addr, bool given) {
        addrText = addr;
        addrGiven = given;
        data.clear();
        size = 0;
        haveLast = false;
    };
    auto refuse = [&](int line, const QString &what) {
        result.status = HexReadResult::BadRecord;
        result.error = describeLine(line, what);
        result.parts.clear();
        result.dataParts = 0;
        return result;
    };
    auto tooLarge = [&](int line) {
        return refuse(line, QStringLiteral("the image expands to more than %1 MiB with its gaps "
                                           "filled; no chip holds that much")
                                .arg(kMaxImageBytes >> 20));
    };

    // An extended address record's part starts at its value with the offset of the first
    // data record that follows it (of the next record when no data comes first): it is
    // completed when that record comes, or at the end.
    bool pending = false;
    QByteArray pendingType, pendingDigits;
    auto settle = [&](const Record *next) {
        if (!pending)
            return;
        pending = false;
        if (pendingType == "04") {
            addrText = pendingDigits + (next ? next->offsetDigits() : QByteArray());
        } else {
            const quint32 segment = pendingDigits.toUInt(nullptr, 16);
            addrText = QByteArray::number(segment * 16 + (next ? next->offset : 0), 16);
        }
    };

    Lines lines(all);
    QByteArray text;
    int line = 0;
    while (lines.next(&text, &line)) {
        if (text.isEmpty())
            continue;
        Record rec;
        checkRecord(text, &rec);  // passed above
        rec.line = line;
        lastLine = line;
        if (rec.type == "00" || rec.type == "01" || rec.type == "02" || rec.type == "04")
            settle(&rec);
        if (cuts.closes(rec.type))
            closePart();
        if (rec.type == "02" || rec.type == "04") {
            startPart(QByteArray(), true);
            pending = true;
            pendingType = rec.type;
            pendingDigits = rec.dataDigits();
        } else if (rec.type == "00") {
            // A part that no extended address record opened lies in segment 0: it starts
            // at its first record's offset (reading it as 0 would move its bytes).
            if (!addrGiven && !haveLast && size == 0)
                addrText = QByteArray::number(rec.offset, 16);
            if (haveLast) {
                const quint32 here = rec.offset;
                if (here > lastEnd) {
                    const quint32 gap = here - lastEnd;
                    if (total + size + gap > kMaxImageBytes)
                        return tooLarge(rec.line);
                    if (keep)
                        data.append(QByteArray(int(gap) * 2, 'F'));
                    size += gap;
                } else if (here != lastEnd && !(lastEnd >= 0x10000 && here == lastEnd - 0x10000)) {
                    return refuse(rec.line,
                        QStringLiteral("data record at offset %1 overlaps or lies below the "
                                       "previous record, which ends at %2")
                            .arg(hexText(rec.offset, 4), hexText(lastEnd & 0xFFFF, 4)));
                }
            }
            if (total + size + quint32(rec.count) > kMaxImageBytes)
                return tooLarge(rec.line);
            if (keep)
                data.append(rec.text.constData() + 9, 2 * rec.count);
            size += quint32(rec.count);
            lastEnd = quint32(rec.offset) + quint32(rec.count);
            haveLast = true;
        } else if (rec.type == "01") {
            // Whatever follows belongs to a file joined behind this one.
            startPart(QByteArray(), false);
        }
        // Other record types (start addresses) carry nothing for the image.
    }
    settle(nullptr);

    if (cuts.open() && size > 0)
        return refuse(lastLine, QStringLiteral("the file ends without an end record; it may be cut short"));
    return result;
}
