// Section writers and the chip-reply reader on outside input: an Intel-HEX text (read by
// the image reader) with form texts and choices in front. A writer either refuses with a
// reason or returns whole bytes of hex digits; it never reads past its part list.
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "image/intelhex.h"
#include "packed/appslots.h"
#include "packed/sections.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool hexDigits(const QString &text)
{
    for (QChar c : text)
        if (!isxdigit(c.toLatin1()))
            return false;
    return text.size() % 2 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    using namespace Sections;
    const auto writer = Writer(1 + data[0] % 12);
    SectionInputs in;
    in.chipVersion = data[1] % 12;
    in.modeIndex = (data[1] >> 4) % 7;
    in.modeText = in.modeIndex == int(PackedMode::NoOta) ? kNoOtaText : QStringLiteral("Dual No FCT");
    in.keyType = data[2] % 5;
    in.otpSelected = data[3] & 1;
    in.partFlag0 = data[3] & 2;
    in.partFlag1 = data[3] & 4;
    in.keys.settings = KeySettings::fromValues(QStringLiteral("FuzzKeyText16chr"), QStringLiteral("FuzzNonceText16c"),
                                               0x11, 0x22, CcmVariant{0x3B, 0x07, 0x0101}, IvWalk{});
    in.keys.ivFieldText = QStringLiteral("FUZZ");
    in.keys.secKey = QByteArray(16, '\x5a');
    in.keys.otaSecKey = QByteArray(16, '\xa5');
    in.keys.secIv = QByteArray(13, '\x3c');

    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 4), int(size - 4));
    const QStringList lines = text.split(QLatin1Char('\n'));
    in.flaAddrText = lines.value(0).trimmed();
    in.appAddrText = lines.value(1).trimmed();
    in.runAddrText = lines.value(2).trimmed();

    // The reply reader and both queries on the lines as chip replies.
    for (const QString &line : lines)
        if (const auto v = AppSlots::wordValue(line))
            require(line.trimmed().size() == 8);
    int next = 0;
    const AppSlots::WordReader reader = [&](quint32, QString *reply) {
        if (next >= lines.size())
            return false;
        *reply = lines.at(next++);
        return true;
    };
    AppSlots::findFreeAppSlot(data[0] % 8, 1 + data[1] % 6, reader);
    next = 0;
    AppSlots::readBootVersion(reader);

    HexReadResult read = readHexText(lines.mid(3).join(QLatin1Char('\n')), QStringLiteral("fuzz.hex"));
    if (!read.ok())
        return 0;
    const int count = read.parts.size();
    const SectionResult r = build(writer, read.parts, in);
    require(read.parts.size() == count);
    if (r.ok)
        require(r.error.isEmpty() && hexDigits(r.text));
    else
        require(r.text.isEmpty() && !r.error.isEmpty());
    return 0;
}
