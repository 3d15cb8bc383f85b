#include "hci/hcidecoder.h"

#include "hci/sysfile.h"

namespace HciDecoder {

namespace {

constexpr int kWide = 41;  // return parameters of a Command Complete event

const QString kOpcodeError = QStringLiteral("OpCode has error!\nCan not find the corresponding command!\n");
const QString kStatusError =
    QStringLiteral("ErrorCode has error!\nCan not find the corresponding error type!\n");

QString hexKey(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

quint8 at(const QByteArray &b, int i) { return quint8(b.at(i)); }

// Takes bytes from the front of a packet's parameters; past the end it gives what is
// left (a parameter list longer than the packet shows empty values).
class Cursor {
public:
    explicit Cursor(const QByteArray &bytes) : m_bytes(bytes) {}
    QByteArray peek(int n) const { return m_bytes.mid(m_pos, qMax(0, n)); }
    QByteArray take(int n)
    {
        const QByteArray b = peek(n);
        m_pos += b.size();
        return b;
    }
    QByteArray rest() const { return m_bytes.mid(m_pos); }
    bool atEnd() const { return m_pos >= m_bytes.size(); }

private:
    QByteArray m_bytes;
    int m_pos = 0;
};

quint32 littleEndian(const QByteArray &b)
{
    quint32 v = 0;
    for (int i = qMin(4, b.size()) - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(i));
    return v;
}

QString header(const CmdRecord &r, const Options &o)
{
    QString t = FormatLine(QStringLiteral("Data_Type"), r.type()) + FormatLine(QStringLiteral("Data_Name"), r.name());
    if (o.showLeFeature)
        t += FormatLine(QStringLiteral("LE_Feature"), r.leFeature());
    if (o.showDescription)
        t += FormatLine(QStringLiteral("Description"), r.description());
    return t + FormatLine(QStringLiteral("Data_Code"), r.code());
}

// The "Status" line of a status value, or empty after noting the error.
QString statusLine(const CmdRecordList &records, const QByteArray &value, int width, QList<Piece> &pieces)
{
    const CmdRecord *e = SysFile::FindErrorCode(records, hexKey(value.left(1)));
    if (e)
        return FormatLine(QStringLiteral("Status"), e->name(), width);
    pieces << Piece{kStatusError, true, false};
    return QString();
}

QString parameterLine(const QByteArray &bytes)
{
    QString t = FormatLine(QStringLiteral("Parameter"), QString());
    t.chop(1);
    return t + QLatin1Char(' ') + SpaceHex(bytes) + QLatin1Char('\n');
}

Result command(const QByteArray &h, const CmdRecordList &records, const Options &o)
{
    Result res;
    if (h.size() < 4)
        return res;
    const int length = at(h, 3);
    const int total = 4 + length;
    if (h.size() < total)
        return res;
    res.consumed = total;
    const QByteArray params = h.mid(4, length);
    const CmdRecord *r = SysFile::FindCommand(records, hexKey(h.mid(2, 1)) + hexKey(h.mid(1, 1)));
    if (!r) {
        res.pieces << Piece{FormatLine(QStringLiteral("Date_Type"), QStringLiteral("UNKNOW COMMAND")) +
                                FormatLine(QStringLiteral("OPCODE"), hexKey(h.mid(1, 2))) +
                                FormatLine(QStringLiteral("Length"), QString::number(length)) + parameterLine(params),
                            false, true};
        return res;
    }
    res.pieces << Piece{header(*r, o), false, true};
    if (r->params().isEmpty())
        return res;
    QString lines = FormatLine(QStringLiteral("Data_Length"), SpaceHex(h.mid(3, 1)));
    Cursor cur(params);
    for (const ParamField &p : r->params())
        lines += FormatLine(p.name(), SpaceHex(cur.take(p.byteLength())));
    res.pieces << Piece{lines, false, false};
    return res;
}

Result event(const QByteArray &h, const CmdRecordList &records, const Options &o)
{
    Result res;
    const int length = at(h, 2);
    const int total = 3 + length;
    if (h.size() < total)
        return res;
    res.consumed = total;
    const QByteArray params = h.mid(3, length);
    const QString code = hexKey(h.mid(1, 1));
    // An event without parameters has no sub-event byte: it is looked up by its code alone.
    const CmdRecord *r = SysFile::FindEvent(records, code, hexKey(params.left(1)));
    if (!r) {
        res.pieces << Piece{FormatLine(QStringLiteral("Date_Type"), QStringLiteral("UNKNOW EVENT")) +
                                FormatLine(QStringLiteral("EVENT_CODE"), code) +
                                FormatLine(QStringLiteral("Length"), QString::number(length)) + parameterLine(params),
                            false, true};
        return res;
    }
    res.pieces << Piece{header(*r, o), false, true};
    if (r->params().isEmpty())
        return res;

    QList<Piece> errors;  // status errors are written as they are met, before the lines
    QString lines = FormatLine(QStringLiteral("Data_Length"), SpaceHex(h.mid(2, 1)));
    Cursor cur(params);
    QByteArray opcode;
    bool opcodeSeen = false;
    const int countIndex = SysFile::FindRepeatCountIndex(*r);
    const QList<ParamField> &list = r->params();
    for (int i = 0; i < list.size(); ++i) {
        const ParamField &p = list.at(i);
        if (i == countIndex) {
            // The group's count, read with the count parameter's own length.
            const QByteArray countBytes = cur.take(qMax(1, p.byteLength()));
            lines += FormatLine(p.name(), SpaceHex(countBytes));
            const quint32 n = littleEndian(countBytes);
            const QList<ParamField> members = SysFile::GetRepeatedParams(*r);
            const int li = SysFile::FindLengthParamIndex(members);
            // Stops where the bytes run out, so a wrong count cannot spin.
            for (quint32 k = 0; k < n && !cur.atEnd(); ++k) {
                int carried = 0;
                for (int j = 0; j < members.size(); ++j) {
                    const ParamField &m = members.at(j);
                    QString label = m.name();
                    label.replace(QLatin1String("[i]"), QStringLiteral("[%1]").arg(k), Qt::CaseInsensitive);
                    int len = m.byteLength();
                    if (j == li)
                        carried = cur.peek(1).isEmpty() ? 0 : quint8(cur.peek(1).at(0));
                    else if (li >= 0 && j == li + 1)
                        len = carried;
                    lines += FormatLine(label, SpaceHex(cur.take(len)));
                }
            }
            break;
        }
        // The place the command's own return parameters take (decoded below).
        if (p.name().contains(QLatin1String("Return_Parameter"), Qt::CaseInsensitive))
            continue;
        const QByteArray value = cur.take(p.byteLength());
        if (p.isStatus()) {
            lines += statusLine(records, value, 34, errors);
            continue;
        }
        lines += FormatLine(p.name(), SpaceHex(value));
        if (p.isCommandOpcode()) {
            opcode = value;
            opcodeSeen = value.size() == 2;
        }
    }

    QString tailErrors;
    if (r->code() == QLatin1String("0E")) {
        const CmdRecord *cmd =
            opcodeSeen ? SysFile::FindCommand(records, hexKey(opcode.mid(1, 1)) + hexKey(opcode.left(1))) : nullptr;
        if (!cmd) {
            tailErrors = kOpcodeError;
        } else if (length <= 4) {
            lines += statusLine(records, cur.rest(), kWide, errors);
        } else {
            for (const ParamField &p : cmd->returnParams()) {
                const QByteArray value = cur.take(p.byteLength());
                lines += p.isStatus() ? statusLine(records, value, kWide, errors)
                                      : FormatLine(p.name(), SpaceHex(value), kWide);
            }
        }
    }
    res.pieces << errors << Piece{lines, false, false};
    if (!tailErrors.isEmpty())
        res.pieces << Piece{tailErrors, true, false};
    return res;
}

Result acl(const QByteArray &h, const Options &o)
{
    Result res;
    if (h.size() < 5)
        return res;
    const int word = at(h, 1) | (at(h, 2) << 8);
    const int dataLength = at(h, 3) | (at(h, 4) << 8);
    const int total = 5 + dataLength;
    if (total > o.capacity) {
        res.consumed = h.size();
        res.skipMore = total - h.size();
        res.pieces << Piece{QStringLiteral("HCI ACL DATA PACKET of %1 bytes is longer than the receive buffer "
                                           "holds (%2 bytes): skipped\n")
                                .arg(total)
                                .arg(o.capacity),
                            true, true};
        return res;
    }
    if (h.size() < total)
        return res;
    res.consumed = total;
    res.pieces << Piece{FormatLine(QStringLiteral("Date_Type"), QStringLiteral("HCI ACL DATA PACKET")) +
                            FormatLine(QStringLiteral("Handel"), QString::number(word & 0x0FFF)) +
                            FormatLine(QStringLiteral("Data_Length"), QString::number(dataLength)) +
                            FormatLine(QStringLiteral("PB_Flag"), QString::number((word >> 12) & 3)) +
                            FormatLine(QStringLiteral("BC_Flag"), QString::number((word >> 14) & 3)) +
                            QLatin1Char(':') + SpaceHex(h.mid(5, dataLength)) + QLatin1Char('\n'),
                        false, true};
    return res;
}

// SCO and ISO data are not decoded: they are taken whole by their own length fields.
Result skipped(const QByteArray &h, int headerSize, int length, const QString &kind, const Options &o)
{
    Result res;
    const int total = headerSize + length;
    if (total > o.capacity) {
        res.consumed = h.size();
        res.skipMore = total - h.size();
    } else if (h.size() < total) {
        return res;
    } else {
        res.consumed = total;
    }
    res.pieces << Piece{FormatLine(QStringLiteral("Date_Type"), kind) +
                            FormatLine(QStringLiteral("Data_Length"), QString::number(length)),
                        false, true};
    return res;
}

}  // namespace

QString FormatLine(const QString &label, const QString &value, int width)
{
    return QStringLiteral("%1: %2\n").arg(label, width).arg(value);
}

QString SpaceHex(const QByteArray &bytes)
{
    QString t;
    t.reserve(bytes.size() * 3);
    for (char c : bytes)
        t += QStringLiteral("%1 ").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return t;
}

Result Decode(const QByteArray &head, const CmdRecordList &records, const Options &options)
{
    Result res;
    if (head.size() < 3)
        return res;
    switch (at(head, 0)) {
    case 0x01:
        return command(head, records, options);
    case 0x02:
        return acl(head, options);
    case 0x03:
        if (head.size() < 4)
            return res;
        return skipped(head, 4, at(head, 3), QStringLiteral("HCI SCO DATA PACKET (skipped)"), options);
    case 0x04:
        return event(head, records, options);
    case 0x05:
        if (head.size() < 5)
            return res;
        return skipped(head, 5, (at(head, 3) | (at(head, 4) << 8)) & 0x3FFF,
                       QStringLiteral("HCI ISO DATA PACKET (skipped)"), options);
    default:
        res.consumed = 1;  // a stray byte
        return res;
    }
}

QString DecodeDtm(quint8 b0, quint8 b1)
{
    auto line = [](const QString &label, const QString &value) { return FormatLine(label, value, 25); };
    QString t = line(QStringLiteral("Raw_Data"), QStringLiteral("%1 %2").arg(b0, 2, 16, QLatin1Char('0')).arg(b1, 2, 16, QLatin1Char('0')));
    if (!(b0 & 0x80)) {
        QString bits;
        for (int i = 1; i < 8; ++i)
            bits += QLatin1Char((b1 >> i) & 1 ? '1' : '0') + QStringLiteral(" ");
        for (int i = 0; i < 7; ++i)
            bits += QLatin1Char((b0 >> i) & 1 ? '1' : '0') + QStringLiteral(" ");
        t += line(QStringLiteral("Data_Type"), QStringLiteral("Test_Status_Event")) +
             line(QStringLiteral("Status"), (b1 & 1) ? QStringLiteral("Error") : QStringLiteral("Success")) +
             line(QStringLiteral("response"), bits);
    } else {
        t += line(QStringLiteral("Data_Type"), QStringLiteral("Packet_Report_Event")) +
             line(QStringLiteral("Report"), QString::number((b0 & 0x7F) * 256 + b1));
    }
    return t;
}

}  // namespace HciDecoder
