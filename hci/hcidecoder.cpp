#include "hci/hcidecoder.h"

#include "hci/sysfile.h"
#include "link/ringbuffer.h"

namespace HciDecoder {

namespace {

constexpr int kNarrow = 34;
constexpr int kWide = 41;  // return parameters of a Command Complete event
const char kDigits[] = "0123456789ABCDEF";

const QString kOpcodeError = QStringLiteral("OpCode has error!\nCan not find the corresponding command!\n");
const QString kStatusError =
    QStringLiteral("ErrorCode has error!\nCan not find the corresponding error type!\n");

quint8 at(const QByteArray &b, int i) { return quint8(b.at(i)); }

// Grows the text by n characters and gives where they start (the text is decoded at many
// times the line rate: no character goes through a temporary).
QChar *grow(QString &out, int n)
{
    const int at = out.size();
    if (out.capacity() < at + n)
        out.reserve(qMax(2 * out.capacity(), at + n));
    out.resize(at + n);
    return out.data() + at;
}

void appendHex(QString &out, const char *bytes, int n, bool blanks)
{
    QChar *p = grow(out, n * (blanks ? 3 : 2));
    for (int i = 0; i < n; ++i) {
        *p++ = QLatin1Char(kDigits[quint8(bytes[i]) >> 4]);
        *p++ = QLatin1Char(kDigits[quint8(bytes[i]) & 15]);
        if (blanks)
            *p++ = QLatin1Char(' ');
    }
}

QString hexKey(const char *bytes, int n)
{
    QString t;
    t.reserve(2 * n);
    appendHex(t, bytes, n, false);
    return t;
}

// "label: " right-aligned in `width`; the caller appends the value and the line end.
void appendLabel(QString &out, const QString &label, int width)
{
    const int pad = qMax(0, width - label.size());
    QChar *p = grow(out, pad + label.size() + 2);
    for (int i = 0; i < pad; ++i)
        *p++ = QLatin1Char(' ');
    for (QChar c : label)
        *p++ = c;
    *p++ = QLatin1Char(':');
    *p = QLatin1Char(' ');
}

void appendLine(QString &out, const QString &label, const QString &value, int width = kNarrow)
{
    appendLabel(out, label, width);
    out += value;
    out += QLatin1Char('\n');
}

// A run of bytes inside a packet, not copied.
struct Bytes {
    const char *data = nullptr;
    int size = 0;
    bool isEmpty() const { return size == 0; }
};

// Takes bytes from the front of a packet's parameters; past the end it gives what is
// left (a parameter list longer than the packet shows empty values).
class Cursor {
public:
    Cursor(const char *data, int size) : m_data(data), m_size(size) {}
    Bytes take(int n)
    {
        const Bytes b{m_data + m_pos, qBound(0, n, m_size - m_pos)};
        m_pos += b.size;
        return b;
    }
    int peekByte() const { return m_pos < m_size ? quint8(m_data[m_pos]) : 0; }
    Bytes rest() const { return Bytes{m_data + m_pos, m_size - m_pos}; }
    bool atEnd() const { return m_pos >= m_size; }

private:
    const char *m_data;
    int m_size;
    int m_pos = 0;
};

quint32 littleEndian(Bytes b)
{
    quint32 v = 0;
    for (int i = qMin(4, b.size) - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.data[i]);
    return v;
}

void appendHexLine(QString &out, const QString &label, Bytes value, int width = kNarrow)
{
    appendLabel(out, label, width);
    appendHex(out, value.data, value.size, true);
    out += QLatin1Char('\n');
}

// The parameter lines of one packet. What a packet prints is bounded by its own bytes: a
// line that shows none of them (a parameter of length 0, one past the packet's end, a group
// member of no length) must be paid for by one that shows some, beyond a few spare ones.
// A description file may list thousands of such parameters, or a group of thousands of
// members, and one event of a few bytes would otherwise write millions of log lines.
class ParamLines {
public:
    ParamLines(const CmdRecordList &records, const CmdRecord &record, int packetBytes)
        : m_records(records), m_record(record), m_packetBytes(packetBytes)
    {
        const int listed = record.params().size() + record.returnParams().size();
        text.reserve(48 * qMin(listed, 2 * packetBytes + kSpareEmptyLines) + 3 * packetBytes);
    }

    // False, writing nothing, once the packet's lines are spent.
    bool hex(const QString &label, Bytes value, int width = kNarrow)
    {
        if (!allow(value))
            return false;
        appendHexLine(text, label, value, width);
        return true;
    }
    // The "Status" line of a status value, or an error when no record names it.
    bool status(Bytes value, int width)
    {
        if (!allow(value))
            return false;
        const CmdRecord *e = value.isEmpty() ? nullptr : SysFile::FindErrorCode(m_records, hexKey(value.data, 1));
        if (e)
            appendLine(text, QStringLiteral("Status"), e->name(), width);
        else
            errors << Piece{kStatusError, true, false};  // written as met, before the lines
        return true;
    }
    bool cut() const { return m_cut; }

    // The status errors, the lines and, when the decode was cut, the line that says why.
    void finish(QList<Piece> &pieces) const
    {
        pieces << errors << Piece{text, false, false};
        if (m_cut)
            pieces << Piece{QStringLiteral("decode cut: %1 lists more parameters than the packet's %2 bytes of "
                                           "parameters fill; the rest is not shown\n")
                                .arg(m_record.name(), QString::number(m_packetBytes)),
                            true, false};
    }

    QString text;
    QList<Piece> errors;

private:
    static constexpr int kSpareEmptyLines = 16;

    bool allow(Bytes value)
    {
        if (m_cut)
            return false;
        if (!value.isEmpty()) {
            ++m_shown;
            return true;
        }
        if (m_empty >= m_shown + kSpareEmptyLines) {
            m_cut = true;
            return false;
        }
        ++m_empty;
        return true;
    }

    const CmdRecordList &m_records;
    const CmdRecord &m_record;
    int m_packetBytes;
    int m_shown = 0;  // lines that show bytes of the packet
    int m_empty = 0;  // lines that show none
    bool m_cut = false;
};

QString header(const CmdRecord &r, const Options &o)
{
    QString t;
    t.reserve(200);
    appendLine(t, QStringLiteral("Data_Type"), r.type());
    appendLine(t, QStringLiteral("Data_Name"), r.name());
    if (o.showLeFeature)
        appendLine(t, QStringLiteral("LE_Feature"), r.leFeature());
    if (o.showDescription)
        appendLine(t, QStringLiteral("Description"), r.description());
    appendLine(t, QStringLiteral("Data_Code"), r.code());
    return t;
}

QString unknown(const QString &kind, const QString &codeLabel, const QString &code, Bytes params)
{
    QString t;
    appendLine(t, QStringLiteral("Date_Type"), kind);
    appendLine(t, codeLabel, code);
    appendLine(t, QStringLiteral("Length"), QString::number(params.size));
    appendLabel(t, QStringLiteral("Parameter"), kNarrow);
    t += QLatin1Char(' ');
    appendHex(t, params.data, params.size, true);
    t += QLatin1Char('\n');
    return t;
}

// The decoders below get one whole packet.

void command(const QByteArray &p, const CmdRecordList &records, const Options &o, Result &res)
{
    const Bytes params{p.constData() + 4, p.size() - 4};
    const char key[2] = {p.at(2), p.at(1)};  // the opcode, high byte first
    const CmdRecord *r = SysFile::FindCommand(records, hexKey(key, 2));
    if (!r) {
        res.pieces << Piece{unknown(QStringLiteral("UNKNOW COMMAND"), QStringLiteral("OPCODE"), hexKey(p.constData() + 1, 2), params),
                            false, true};
        return;
    }
    res.pieces << Piece{header(*r, o), false, true};
    if (r->params().isEmpty())
        return;
    ParamLines lines(records, *r, params.size);
    appendHexLine(lines.text, QStringLiteral("Data_Length"), Bytes{p.constData() + 3, 1});
    Cursor cur(params.data, params.size);
    for (const ParamField &f : r->params())
        if (!lines.hex(f.name(), cur.take(f.byteLength())))
            break;
    lines.finish(res.pieces);
}

void event(const QByteArray &p, const CmdRecordList &records, const Options &o, Result &res)
{
    const Bytes params{p.constData() + 3, p.size() - 3};
    const QString code = hexKey(p.constData() + 1, 1);
    // An event without parameters has no sub-event byte: it is looked up by its code alone.
    const CmdRecord *r = SysFile::FindEvent(records, code, params.isEmpty() ? QString() : hexKey(params.data, 1));
    if (!r) {
        res.pieces << Piece{unknown(QStringLiteral("UNKNOW EVENT"), QStringLiteral("EVENT_CODE"), code, params), false, true};
        return;
    }
    res.pieces << Piece{header(*r, o), false, true};
    if (r->params().isEmpty())
        return;

    ParamLines lines(records, *r, params.size);
    appendHexLine(lines.text, QStringLiteral("Data_Length"), Bytes{p.constData() + 2, 1});
    Cursor cur(params.data, params.size);
    Bytes opcode;
    const int countIndex = SysFile::FindRepeatCountIndex(*r);
    const QList<ParamField> &list = r->params();
    for (int i = 0; i < list.size() && !lines.cut(); ++i) {
        const ParamField &f = list.at(i);
        if (i == countIndex) {
            // The group's count, read with the count parameter's own length.
            const Bytes countBytes = cur.take(qMax(1, f.byteLength()));
            lines.hex(f.name(), countBytes);
            const quint32 n = littleEndian(countBytes);
            const QList<ParamField> members = SysFile::GetRepeatedParams(*r);
            const int li = SysFile::FindLengthParamIndex(members);
            // A count no larger than the bytes left, and a pass that takes no byte ends the
            // group: a wrong count or members of length 0 cannot spin.
            const quint32 passes = qMin<quint32>(n, quint32(cur.rest().size));
            for (quint32 k = 0; k < passes && !cur.atEnd() && !lines.cut(); ++k) {
                const int left = cur.rest().size;
                int carried = 0;
                for (int j = 0; j < members.size(); ++j) {
                    const ParamField &m = members.at(j);
                    QString label = m.name();
                    label.replace(QLatin1String("[i]"), QStringLiteral("[%1]").arg(k), Qt::CaseInsensitive);
                    int len = m.byteLength();
                    if (j == li)
                        carried = cur.peekByte();
                    else if (li >= 0 && j == li + 1)
                        len = carried;
                    if (!lines.hex(label, cur.take(len)))
                        break;
                }
                if (cur.rest().size == left)
                    break;
            }
            break;
        }
        if (f.isReturnMarker())
            continue;  // where the answered command's return parameters go (below)
        const Bytes value = cur.take(f.byteLength());
        if (f.isStatus()) {
            lines.status(value, kNarrow);
            continue;
        }
        lines.hex(f.name(), value);
        if (f.isCommandOpcode())
            opcode = value;
    }

    // A cut decode may have stopped before the opcode: nothing is looked up then.
    bool opcodeError = false;
    if (r->code() == QLatin1String("0E") && !lines.cut()) {
        const char key[2] = {opcode.size == 2 ? opcode.data[1] : '\0', opcode.size == 2 ? opcode.data[0] : '\0'};
        const CmdRecord *cmd = opcode.size == 2 ? SysFile::FindCommand(records, hexKey(key, 2)) : nullptr;
        if (!cmd) {
            opcodeError = true;
        } else if (params.size <= 4) {
            lines.status(cur.rest(), kWide);
        } else {
            for (const ParamField &f : cmd->returnParams()) {
                const Bytes value = cur.take(f.byteLength());
                if (!(f.isStatus() ? lines.status(value, kWide) : lines.hex(f.name(), value, kWide)))
                    break;
            }
        }
    }
    lines.finish(res.pieces);
    if (opcodeError)
        res.pieces << Piece{kOpcodeError, true, false};
}

void acl(const QByteArray &p, Result &res)
{
    const int word = at(p, 1) | (at(p, 2) << 8);
    QString t;
    appendLine(t, QStringLiteral("Date_Type"), QStringLiteral("HCI ACL DATA PACKET"));
    appendLine(t, QStringLiteral("Handel"), QString::number(word & 0x0FFF));
    appendLine(t, QStringLiteral("Data_Length"), QString::number(p.size() - 5));
    appendLine(t, QStringLiteral("PB_Flag"), QString::number((word >> 12) & 3));
    appendLine(t, QStringLiteral("BC_Flag"), QString::number((word >> 14) & 3));
    t += QLatin1Char(':');
    appendHex(t, p.constData() + 5, p.size() - 5, true);
    t += QLatin1Char('\n');
    res.pieces << Piece{t, false, true};
}

// SCO and ISO data are not decoded: they are taken whole by their own length fields.
QString skipped(const QString &kind, int length)
{
    QString t;
    appendLine(t, QStringLiteral("Date_Type"), kind);
    appendLine(t, QStringLiteral("Data_Length"), QString::number(length));
    return t;
}

}  // namespace

int PacketSize(const QByteArray &head)
{
    if (head.isEmpty())
        return 1;
    const int n = head.size();
    switch (at(head, 0)) {
    case 0x01:  // indicator, opcode (2), length (1)
        return n < 4 ? 4 : 4 + at(head, 3);
    case 0x02:  // indicator, handle and flags (2), length (2)
        return n < 5 ? 5 : 5 + (at(head, 3) | (at(head, 4) << 8));
    case 0x03:  // indicator, handle and flags (2), length (1)
        return n < 4 ? 4 : 4 + at(head, 3);
    case 0x04:  // indicator, event code, length (1)
        return n < 3 ? 3 : 3 + at(head, 2);
    case 0x05:  // indicator, handle and flags (2), length (14 bits of 2)
        return n < 5 ? 5 : 5 + ((at(head, 3) | (at(head, 4) << 8)) & 0x3FFF);
    default:
        return 1;
    }
}

Result Decode(const QByteArray &head, const CmdRecordList &records, const Options &options)
{
    Result res;
    if (head.isEmpty())
        return res;
    const quint8 type = at(head, 0);
    if (type < 0x01 || type > 0x05) {
        res.consumed = 1;  // a stray byte
        return res;
    }
    // The length is judged here once; the decoders below see the whole packet only.
    const int total = PacketSize(head);
    if (total > options.capacity) {
        // It can never be whole in the receive ring: say so and drop it as it comes.
        // A caller may hand more than the packet holds: take only its own bytes.
        res.consumed = qMin(head.size(), total);
        res.skipMore = total - res.consumed;
        const QString kind = type == 0x02 ? QStringLiteral("HCI ACL DATA PACKET") : QStringLiteral("HCI ISO DATA PACKET");
        res.pieces << Piece{QStringLiteral("%1 of %2 bytes is longer than the receive buffer holds (%3 bytes): skipped\n")
                                .arg(kind)
                                .arg(total)
                                .arg(options.capacity),
                            true, true};
        return res;
    }
    if (head.size() < total)
        return res;
    const QByteArray packet = head.size() == total ? head : head.left(total);
    res.consumed = total;
    switch (type) {
    case 0x01:
        command(packet, records, options, res);
        break;
    case 0x02:
        acl(packet, res);
        break;
    case 0x03:
        res.pieces << Piece{skipped(QStringLiteral("HCI SCO DATA PACKET (skipped)"), total - 4), false, true};
        break;
    case 0x04:
        event(packet, records, options, res);
        break;
    default:
        res.pieces << Piece{skipped(QStringLiteral("HCI ISO DATA PACKET (skipped)"), total - 5), false, true};
        break;
    }
    return res;
}

Result DecodeRing(const RingBuffer &ring, const CmdRecordList &records, const Options &options)
{
    // Only the packet at the head is copied out of the ring.
    const int held = ring.count();
    const int size = PacketSize(ring.mid(0, qMin(5, held)));
    return Decode(ring.mid(0, qMin(held, size)), records, options);
}

QString FormatLine(const QString &label, const QString &value, int width)
{
    QString t;
    appendLine(t, label, value, width);
    return t;
}

QString SpaceHex(const QByteArray &bytes)
{
    QString t;
    t.reserve(3 * bytes.size());
    appendHex(t, bytes.constData(), bytes.size(), true);
    return t;
}

QString DecodeDtm(quint8 b0, quint8 b1)
{
    QString t;
    appendLine(t, QStringLiteral("Raw_Data"), QStringLiteral("%1 %2").arg(b0, 2, 16, QLatin1Char('0')).arg(b1, 2, 16, QLatin1Char('0')), 25);
    if (!(b0 & 0x80)) {
        QString bits;
        for (int i = 1; i < 8; ++i)
            bits += QLatin1Char((b1 >> i) & 1 ? '1' : '0') + QStringLiteral(" ");
        for (int i = 0; i < 7; ++i)
            bits += QLatin1Char((b0 >> i) & 1 ? '1' : '0') + QStringLiteral(" ");
        appendLine(t, QStringLiteral("Data_Type"), QStringLiteral("Test_Status_Event"), 25);
        appendLine(t, QStringLiteral("Status"), (b1 & 1) ? QStringLiteral("Error") : QStringLiteral("Success"), 25);
        appendLine(t, QStringLiteral("response"), bits, 25);
    } else {
        appendLine(t, QStringLiteral("Data_Type"), QStringLiteral("Packet_Report_Event"), 25);
        appendLine(t, QStringLiteral("Report"), QString::number((b0 & 0x7F) * 256 + b1), 25);
    }
    return t;
}

}  // namespace HciDecoder
