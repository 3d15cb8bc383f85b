/*
 * Picks the key values out of one pack line and turns them into key bytes and key block text.
 * variantFor() decides from chip family and key type which rows count; run() then scans the rows
 * once, checks the hex and builds the texts last. `ok` is set only at the end, so an Outcome with
 * an error can still carry the key1, key2 and ivField found by the scan.
 */
#include "packed/seckeyphase.h"

#include <QFileInfo>
#include <QMap>

#include "app/hextext.h"
#include "packed/sections.h"

using namespace Sections;

namespace SecKeyPhase {

namespace {

constexpr int kKeyTypeChipId = 1;
constexpr int kKeyTypeSecMic = 3;
const QString kFiller = QStringLiteral("FFFFFFFF");

// Exactly `digits` hexadecimal digits.
std::optional<QByteArray> hexBytes(const QString &text, int digits)
{
    // The check has to come first, because QByteArray::fromHex skips characters that are not hex
    // instead of failing.
    if (!HexText::IsHexDigits(text, digits))
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

}  // namespace

Variant variantFor(int chip, int keyType)
{
    const Family f = familyOf(chip);
    if (keyType == kKeyTypeSecMic) {
        if (f == Family::Qmx3820 || f == Family::Qmx3860)
            return Variant::Ota3820;
        if (f == Family::Qmx3856)
            return Variant::Otp3856;
        if (f == Family::Qmx3830)
            return Variant::Mic3830;
    }
    if (keyType == kKeyTypeChipId && f == Family::Qmx3830)
        return Variant::ChipId3830;
    return Variant::None;
}

// "414243" gives "ABC". An odd last digit has no partner and is dropped.
QString ivCharacters(const QString &hex)
{
    QString out;
    for (int k = 0; k + 1 < hex.size(); k += 2) {
        bool ok = false;
        const uint v = hex.midRef(k, 2).toUInt(&ok, 16);
        out += QChar(ok ? v : 0);
    }
    return out;
}

Outcome run(Variant v, bool ota, const QList<CfgPackRow> &line, const QString &packPath, bool otpChecked)
{
    Outcome o;
    QString keyText, otaKeyText, ivText, secKey, secMic, gSecKey;
    QMap<QString, QString> area;  // key-area words of Ota3820 by row address
    static const QStringList areaAddrs = {"2808", "2810", "2820", "2830", "2908", "2910", "2920"};
    // These two variants accept g_sec_key only from the row at address FFF0; the others take it by
    // name alone. Where several rows match, the last one wins.
    const bool byAddr = v == Variant::Ota3820 || v == Variant::Otp3856;
    for (const CfgPackRow &r : line) {
        if (r.name == QLatin1String("g_sec_key") && (!byAddr || r.address == QLatin1String("FFF0"))) {
            o.key1 = r.value;
            keyText = r.value;
            gSecKey = r.value;
        }
        if (v == Variant::Ota3820 && r.name == QLatin1String("g_ota_sec_key") && r.address == QLatin1String("FFF1")) {
            o.key2 = r.value;
            otaKeyText = r.value;
        }
        if (r.name == QLatin1String("iv") && v != Variant::Mic3830) {
            o.ivField = ivCharacters(r.value);
            ivText = r.value;
        }
        if (r.name == QLatin1String("sec_key") && v != Variant::Ota3820)
            secKey = r.value;
        if (r.name == QLatin1String("sec_mic") && v == Variant::Otp3856)
            secMic = r.value;
        if (v == Variant::Ota3820 && areaAddrs.contains(r.address))
            area[r.address] = r.value;
    }

    // A key must be 16 bytes the chip can take; anything else is refused, never zeroed.
    const auto key = hexBytes(keyText, 32);
    // A line without a matching row leaves keyText empty and ends here too.
    if (!key) {
        o.error = QStringLiteral(" Secret key is not valid!");
        return o;
    }
    o.secKey = *key;
    if (v == Variant::Ota3820 && ota) {
        const auto otaKey = hexBytes(otaKeyText, 32);
        if (!otaKey) {
            o.error = QStringLiteral(" Secret key is not valid!");
            return o;
        }
        o.otaSecKey = *otaKey;
    }
    // An iv longer than 26 digits is cut for the nonce, while ivText keeps its full length for the
    // key block text below.
    if (v == Variant::ChipId3830) {
        // The CCM nonce takes all 13 bytes; a shorter iv would leave stale ones.
        const auto iv = hexBytes(ivText.left(26), 26);
        if (!iv) {
            o.error = QStringLiteral(" Error:The pack's iv is not 26 hex digits");
            return o;
        }
        o.secIv = *iv;
    }

    // completeSuffix starts after the first dot of the file name and the comparison is
    // case-sensitive: "pack.sec.csv" matches, "pack.v2.sec.csv" does not.
    if (QFileInfo(packPath).completeSuffix() == QLatin1String("sec.csv")) {
        switch (v) {
        case Variant::Ota3820:
            o.secKeyText = kFiller + kFiller + area.value("2808") + area.value("2810") + area.value("2820")
                + area.value("2830");
            // 50 fillers are 400 digits, or 200 bytes (hex C8): read as hex byte addresses, the
            // gap from 2840 to 2908.
            if (ota)
                o.secKeyText += kFiller.repeated(50) + area.value("2908") + area.value("2910") + area.value("2920");
            break;
        case Variant::Otp3856:
            // With otpChecked the text starts at sec_key, without the 16 filler digits in front.
            o.otpKeyText = (otpChecked ? QString() : kFiller + kFiller) + secKey + secMic + ivText;
            break;
        case Variant::Mic3830:
            o.otpKeyText = secKey + gSecKey;
            break;
        case Variant::ChipId3830:
            o.otpKeyText = secKey + ivText + kFiller + kFiller + gSecKey;
            break;
        case Variant::None:
            break;
        }
    }
    o.ok = true;
    return o;
}

}  // namespace SecKeyPhase
