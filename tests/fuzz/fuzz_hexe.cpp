// Encrypted images (.hexe): read, tags stripped and every part decrypted with both
// ciphers, for parts of any size (shorter than a tag, not whole blocks).
#include <cstddef>
#include <cstdint>

#include "image/imageencrypt.h"
#include "image/intelhex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const HexReadResult r = readHexBytes(bytes, QStringLiteral("fuzz.hexe"));
    if (!r.ok())
        return 0;
    const HexPackList plain = stripTags(r.parts);
    if (plain.size() != r.parts.size())
        __builtin_trap();
    CipherMaterial m;
    m.key = QByteArray(16, '\x2b');
    m.nonce = QByteArray(13, '\x11');
    m.variant = CcmVariant{0x3B, 0x07, 0x0101};
    for (CipherKind kind : {CipherKind::BlockCcm, CipherKind::StandardCcm}) {
        m.kind = kind;
        for (const HexPackPtr &p : r.parts) {
            bool ok = false;
            const HexPackPtr out = decryptPart(*p, m, &ok);
            if (out->bytes().size() != qMax(0, int(p->bytes().size()) - 4))
                __builtin_trap();
        }
    }
    return 0;
}
