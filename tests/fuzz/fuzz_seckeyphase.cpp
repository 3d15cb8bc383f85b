// ".sec.csv" pack text through the pack reader into the generator's key phase, for every
// chip family's variant: a line is refused or gives a 16-byte key (and a 13-byte IV where
// the variant takes one); key block texts are made only from the pack's own values.
#include <cstddef>
#include <cstdint>

#include "app/logsink.h"
#include "flash/cfgpack.h"
#include "packed/seckeyphase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));
    NullLogSink log;
    const cfgpack::ParseResult pack = cfgpack::parse(text, QStringLiteral("fuzz.sec.csv"), log);
    const SecKeyPhase::Variant variants[] = {SecKeyPhase::Variant::Ota3820, SecKeyPhase::Variant::Otp3856,
                                             SecKeyPhase::Variant::Mic3830, SecKeyPhase::Variant::ChipId3830};
    for (const QList<CfgPackRow> &line : pack.lines) {
        for (const SecKeyPhase::Variant v : variants) {
            for (const bool ota : {false, true}) {
                const SecKeyPhase::Outcome o = SecKeyPhase::run(v, ota, line, QStringLiteral("fuzz.sec.csv"), ota);
                if (o.ok != o.error.isEmpty())
                    __builtin_trap();
                if (o.ok && (!o.secKey || o.secKey->size() != 16))
                    __builtin_trap();
                if (o.otaSecKey && o.otaSecKey->size() != 16)
                    __builtin_trap();
                if (o.secIv && o.secIv->size() != 13)
                    __builtin_trap();
                if (!o.ok && (!o.secKeyText.isEmpty() || !o.otpKeyText.isEmpty()))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
