// The quick RF tests over the chip's two-wire Direct Test Mode interface: the command
// sequences of a test's start and end, the register commands, and the checks of every
// value typed on the page before anything is composed. Commands are two bytes (register
// commands six or ten), sent in the order written.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace QuickRf {

// The page's texts as typed.
struct Inputs {
    QString phy;         // "BLE 1M", "BLE 2M", "BLE 500K", "BLE 125K", "ZigBee"
    QString mode;        // "TX_BURST_TEST", "TX_Single Tone", "TX_Modulation", "RX_BURST_TEST", "RX_AUTO"
    QString channel;     // decimal
    QString length;      // hex
    QString packetType;  // hex
    QString tpCal;       // hex, twice the slider position
    QString freqOffset;  // decimal kHz, -200 to 200
    QString xtal;        // decimal
    QString power;       // hex
};

// What a reply of a step fills in.
enum class Result { None, Tpcal, Count, Foff, Rssi, CarrSens };

struct Step {
    QByteArray bytes;
    Result result = Result::None;
};

struct Plan {
    QList<Step> steps;
    QString error;  // not empty: an input is out of range, nothing may be sent
};

int ChannelMax(const QString &phy);  // 39 for BLE, 15 otherwise
bool IsBle(const QString &phy);

Plan StartSequence(const Inputs &in, quint8 transmitterCode = 2);
// The End of a test started in `mode` (a mode that is neither TX nor RX: nothing).
Plan EndSequence(const QString &mode);

// The value a reply gives for its step; false when there is none to show (no reply, or
// a test end answered by a status event instead of a packet report).
bool ReplyValue(Result result, const QByteArray &reply, int *value);
QString ResultLabel(Result result);

// A register address or value: trimmed, an optional "0x", then 1 to 8 hex digits.
bool ParseRegWord(const QString &text, quint32 *value);
QByteArray RegReadCommand(quint32 address);
QByteArray RegWriteCommand(quint32 address, quint32 value);
// What a register read was answered with.
struct RegReply {
    enum class Kind { Value, Refused, NoValue } kind = Kind::NoValue;
    quint32 value = 0;
};
// A six-byte read reply carries the value in bytes 2 to 5, most significant first. The
// boot loader's own text in its place (a chip not in its test mode): its refusal
// "#ER>>:", or a verdict or prompt without a value, after any line ends; no value then.
RegReply RegReadReply(const QByteArray &reply);
// Writes `field` into bits low..high of `current`; false (with the reason) when the
// bounds are not 0 <= low <= high <= 31 or the value is wider than the field.
bool FieldWrite(quint32 current, int high, int low, quint32 field, quint32 *result, QString *error);

}  // namespace QuickRf
