/*
 * Builds the two-byte commands that start and end a radio test, and turns the replies into
 * numbers. StartSequence checks the typed inputs and gives either an error or an ordered list of
 * steps; EndSequence tags each step with the result its reply carries, and that tag tells
 * ReplyValue how to read the bytes and ResultLabel what to call them. A second group builds
 * register read and write commands, sorts the read replies and merges a bit field into a register
 * word. Nothing is sent from here: the caller transmits the bytes and hands the replies back.
 */
#include "hci/quickrf.h"

#include <QRegularExpression>

namespace QuickRf {

namespace {

QByteArray cmd(int b1, int b2) { return QByteArray(1, char(b1 & 0xFF)) + QByteArray(1, char(b2 & 0xFF)); }

// A typed number within [lo, hi]; the error names the field.
bool readField(const QString &text, int base, int lo, int hi, const QString &label, int *out, QString *error)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, base);
    // A failed read leaves *out alone. The limits are shown in the base the field is typed in, so
    // a hex field with a maximum of 63 reports 3F.
    if (!ok || v < lo || v > hi) {
        *error = QStringLiteral("%1 \"%2\" is out of range %3 to %4")
                     .arg(label, text, base == 16 ? QString::number(lo, 16).toUpper() : QString::number(lo),
                          base == 16 ? QString::number(hi, 16).toUpper() : QString::number(hi));
        return false;
    }
    *out = v;
    return true;
}

int radioModeByte(const QString &phy)
{
    // Anything but BLE is settled here, before the rate endings are looked at; a BLE name with
    // none of the endings below falls through to 0x00.
    if (!IsBle(phy))
        return 0x80;
    if (phy.endsWith(QLatin1String("1M")))
        return 0x04;
    if (phy.endsWith(QLatin1String("2M")))
        return 0x08;
    if (phy.endsWith(QLatin1String("125K")))
        return 0x0C;
    if (phy.endsWith(QLatin1String("500K")))
        return 0x10;
    return 0x00;
}

}  // namespace

bool IsBle(const QString &phy) { return phy.startsWith(QLatin1String("BLE")); }
// Both limits fit in six bits, which lets StartSequence put the channel below the two top bits of
// a command's first byte.
int ChannelMax(const QString &phy) { return IsBle(phy) ? 39 : 15; }

Plan StartSequence(const Inputs &in, quint8 transmitterCode)
{
    Plan plan;
    const bool tx = in.mode.startsWith(QLatin1String("TX"));
    const bool rx = in.mode.startsWith(QLatin1String("RX"));
    // An unknown mode gives an empty plan without an error, so a caller must not take an empty
    // error as proof that there are steps.
    if (!tx && !rx)
        return plan;
    int channel = 0, length = 0, packet = 0, foff = 0, tp = 0, xtal = 0, power = 0;
    QString &e = plan.error;
    if (!readField(in.channel, 10, 0, ChannelMax(in.phy), QStringLiteral("Channel"), &channel, &e) ||
        !readField(in.length, 16, 0, 63, QStringLiteral("Length"), &length, &e) ||
        !readField(in.packetType, 16, 0, 3, QStringLiteral("Packet type"), &packet, &e) ||
        !readField(in.freqOffset, 10, -200, 200, QStringLiteral("Frequency offset"), &foff, &e))
        return plan;
    // These three fields go into TX steps only, so a bad entry in them does not stop an RX test.
    if (tx && (!readField(in.tpCal, 16, 0, 126, QStringLiteral("TP calibration"), &tp, &e) ||
               !readField(in.xtal, 10, 0, 31, QStringLiteral("XTAL capacitance"), &xtal, &e) ||
               !readField(in.power, 16, 0, 63, QStringLiteral("TX power"), &power, &e)))
        return plan;

    const QByteArray radio = cmd(0x02, radioModeByte(in.phy));
    // The offset becomes a step of 20 counted from -200, placed above the two low bits: 0 gives 10
    // and the byte 0x28. The division drops the remainder, so 50 gives 12, the same as 40.
    const QByteArray offset = cmd(0x3A, ((foff + 200) / 20) << 2);
    // Length takes the upper six bits and packet type the lower two: length 0x25 with type 1 gives
    // 0x95.
    const int lengthByte = (length << 2) | packet;
    if (tx) {
        QByteArray test;
        // The code's two low bits sit above the channel: code 2 on channel 39 gives 0xA7.
        if (in.mode.endsWith(QLatin1String("BURST_TEST")))
            test = cmd(((transmitterCode & 3) << 6) | channel, lengthByte);
        else if (in.mode.endsWith(QLatin1String("Single Tone")))
            test = cmd(0x3F, channel << 2);
        else if (in.mode.endsWith(QLatin1String("Modulation")))
            test = cmd(0x3E, channel << 2);
        // The lowest bit of tp is dropped to fit six bits, so 0x7E and 0x7F would share a byte,
        // and 5 is sent as 4 is.
        for (const QByteArray &b : {cmd(0x00, 0x00), cmd(0xC0, 0x00), radio, cmd(0x3B, (tp >> 1) << 2), offset,
                                    cmd(0x3C, xtal << 2), cmd(0x3D, power << 2)})
            plan.steps << Step{b, Result::None};
        // A TX mode with another ending gets the setup steps alone.
        if (!test.isEmpty())
            plan.steps << Step{test, Result::None};
        return plan;
    }
    plan.steps << Step{radio, Result::None} << Step{offset, Result::None}
               << Step{cmd(0x40 | channel, lengthByte), Result::None};
    if (in.mode.endsWith(QLatin1String("AUTO")))
        plan.steps << Step{cmd(0xFF, 0x10), Result::None};
    return plan;
}

Plan EndSequence(const QString &mode)
{
    Plan plan;
    if (mode.startsWith(QLatin1String("TX"))) {
        plan.steps << Step{cmd(0xC0, 0x00), Result::None} << Step{cmd(0xFF, 0x04), Result::Tpcal};
    } else if (mode.startsWith(QLatin1String("RX"))) {
        if (mode.endsWith(QLatin1String("AUTO"))) {
            plan.steps << Step{cmd(0xC0, 0x00), Result::None};
        } else {
            // Here the reply to the first command is itself a result, the count; the AUTO branch
            // sends the same command but reads nothing from it.
            plan.steps << Step{cmd(0xC0, 0x00), Result::Count} << Step{cmd(0xFF, 0x00), Result::Foff}
                       << Step{cmd(0xFF, 0x08), Result::Rssi} << Step{cmd(0xFF, 0x0C), Result::CarrSens};
        }
    }
    return plan;
}

bool ReplyValue(Result result, const QByteArray &reply, int *value)
{
    if (reply.size() < 2 || result == Result::None)
        return false;
    const quint8 b0 = quint8(reply.at(0));
    // Only the count needs the top bit set; for the other results it is simply masked off below.
    if (result == Result::Count && !(b0 & 0x80))
        return false;  // a status event: the chip reported no packet count
    // Fifteen bits, high byte first: 0x82 0x05 gives 517, which as Foff becomes 5.
    const int v = ((b0 & 0x7F) << 8) | quint8(reply.at(1));
    switch (result) {
    case Result::Foff:
        *value = v - 512;
        break;
    case Result::Rssi:
        *value = -v;
        break;
    default:
        *value = v;
        break;
    }
    return true;
}

QString ResultLabel(Result result)
{
    switch (result) {
    case Result::Tpcal:
        return QStringLiteral("TPCAL");
    case Result::Count:
        return QStringLiteral("COUNT");
    case Result::Foff:
        return QStringLiteral("FOFF");
    case Result::Rssi:
        return QStringLiteral("RSSI");
    case Result::CarrSens:
        return QStringLiteral("CARR_SENS");
    default:
        return QString();
    }
}

bool ParseRegWord(const QString &text, quint32 *value)
{
    // At most eight digits are let through, so the conversion cannot overflow 32 bits and needs no
    // check of its own.
    static const QRegularExpression re(QStringLiteral("^(?:0[xX])?([0-9A-Fa-f]{1,8})$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    *value = m.captured(1).toUInt(nullptr, 16);
    return true;
}

QByteArray RegReadCommand(quint32 address)
{
    QByteArray b = QByteArray::fromHex("FE01");
    // The address goes out most significant byte first: 0x00800004 is sent as 00 80 00 04.
    for (int s = 24; s >= 0; s -= 8)
        b.append(char((address >> s) & 0xFF));
    return b;
}

QByteArray RegWriteCommand(quint32 address, quint32 value)
{
    QByteArray b = QByteArray::fromHex("FE02");
    // Address first, then value, making ten bytes with the prefix.
    for (quint32 w : {address, value})
        for (int s = 24; s >= 0; s -= 8)
            b.append(char((w >> s) & 0xFF));
    return b;
}

RegReply RegReadReply(const QByteArray &reply)
{
    RegReply r;
    int at = 0;
    while (at < reply.size() && (reply.at(at) == '\r' || reply.at(at) == '\n'))
        ++at;
    const QByteArray text = reply.mid(at);
    // Tested before the length, so a refusal shorter than six bytes is still reported as one.
    if (text.startsWith("#E"))
        r.kind = RegReply::Kind::Refused;
    else if (reply.size() < 6 || text.isEmpty() || text.startsWith("#O") || text.startsWith(">>"))
        r.kind = RegReply::Kind::NoValue;
    else
        r.kind = RegReply::Kind::Value;
    if (r.kind != RegReply::Kind::Value)
        return r;
    // The offsets count from the reply as received, not from the text after the line ends: FE 01
    // 12 34 56 78 gives 0x12345678.
    for (int i = 2; i < 6; ++i)
        r.value = (r.value << 8) | quint8(reply.at(i));
    return r;
}

bool FieldWrite(quint32 current, int high, int low, quint32 field, quint32 *result, QString *error)
{
    if (low < 0 || high < low || high > 31) {
        *error = QStringLiteral("Bit field %1:%2 is not within 31:0 with the high bit first").arg(high).arg(low);
        return false;
    }
    const int width = high - low + 1;
    // Computed in 64 bits because a field of 31:0 is 32 wide, and shifting a 32-bit one that far
    // is undefined.
    const quint64 fieldMask = (quint64(1) << width) - 1;
    if (quint64(field) > fieldMask) {
        *error = QStringLiteral("Value %1 does not fit the %2-bit field %3:%4")
                     .arg(QString::number(field, 16).toUpper())
                     .arg(width)
                     .arg(high)
                     .arg(low);
        return false;
    }
    // Bits outside the field keep their current value: writing 0xA to 7:4 of 0xFFFF clears 0xF0
    // and gives 0xFFAF.
    const quint64 mask = fieldMask << low;
    *result = quint32((quint64(current) & ~mask) | (quint64(field) << low));
    return true;
}

}  // namespace QuickRf
