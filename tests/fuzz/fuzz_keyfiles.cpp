// Key pack text through the pack reader into each family's key files: any line is
// refused or gives three-line files; a refusal never carries a value of the line.
#include <cstddef>
#include <cstdint>

#include <QRegularExpression>

#include "app/logsink.h"
#include "flash/cfgpack.h"
#include "image/keyfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));
    static const QRegularExpression keyDigits(QStringLiteral("[0-9A-Fa-f]{16}"));
    NullLogSink log;
    const cfgpack::ParseResult pack = cfgpack::parse(text, QStringLiteral("fuzz.key.csv"), log);
    KeyFiles::Inputs in;
    in.efuse1 = KeyFiles::declaresEfuse1(text);
    in.constants.keyHalf3856 = QByteArray(8, '\x11');
    in.constants.plain3856 = QByteArray(16, '\x22');
    in.constants.plain3830 = QByteArray(16, '\x33');
    in.constants.opkeyC1 = 0x12340000;
    in.constants.opkeyC2 = 0x00010000;
    in.r1 = 0x7FFF;
    for (const QList<CfgPackRow> &line : pack.lines) {
        in.line = line;
        for (const auto family : {KeyFiles::Family::Qmx3820, KeyFiles::Family::Qmx3856, KeyFiles::Family::Qmx3830}) {
            in.family = family;
            const KeyFiles::Result r = KeyFiles::generate(in);
            if (r.ok && (r.secText.count('\n') != 3 || r.secText.contains('\r')))
                __builtin_trap();
            if (!r.ok && !r.secText.isEmpty())
                __builtin_trap();
            // No message holds a run of key digits.
            if (!r.ok && r.error.contains(keyDigits))
                __builtin_trap();
        }
    }
    return 0;
}
