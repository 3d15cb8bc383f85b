#include "image/keysettings.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include "app/platform.h"
#include "app/settingstext.h"

const QString kKeySettingsFileName = QStringLiteral("keys.ini");

namespace {

const char *const kTemplateKeys[] = {
    "image/hex_key_text",     "image/ccm_nonce_text",   "image/aad_sec_mic",
    "image/aad_chip_id",      "ccm_variant/b0_flags",   "ccm_variant/ctr_flags",
    "ccm_variant/counter_step", "iv_block/lfsr_taps",   "iv_block/advance_bits",
    "iv_block/chip_id_seed",  "iv_block/random_seed_mask",
    "key_files/qmx3856_key_half", "key_files/qmx3856_plaintext", "key_files/qmx3830_plaintext",
    "key_files/opkey_c1",     "key_files/opkey_c2",
};

// A number in decimal or with a 0x prefix, within 0..max. A leading 0 means nothing
// special ("010" is ten, not eight), and signs are not numbers here.
std::optional<unsigned> numberText(const QString &raw, unsigned max)
{
    const QString t = raw.trimmed();
    const bool hex = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? t.mid(2) : t;
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    for (const QChar c : digits) {
        const ushort u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        const bool letter = (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!digit && !(hex && letter))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, hex ? 16 : 10);
    if (!ok || v > max)
        return std::nullopt;
    return unsigned(v);
}

std::optional<unsigned> number(const QSettings &s, const char *key, unsigned max)
{
    return numberText(s.value(QLatin1String(key)).toString(), max);
}

// A comma-separated list of exactly n small numbers. QSettings may already have split it.
template <size_t N>
std::optional<std::array<int, N>> numberList(const QSettings &s, const char *key)
{
    const QVariant raw = s.value(QLatin1String(key));
    QStringList items = raw.type() == QVariant::StringList
                            ? raw.toStringList()
                            : raw.toString().split(QLatin1Char(','));
    if (items.size() != int(N))
        return std::nullopt;
    std::array<int, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const auto v = numberText(items[int(i)], 0xFFFF);
        if (!v)
            return std::nullopt;
        out[i] = int(*v);
    }
    return out;
}

// A text value; an unquoted value with commas arrives split, so it is joined again.
QString text(const QSettings &s, const char *key)
{
    const QVariant raw = s.value(QLatin1String(key));
    return raw.type() == QVariant::StringList ? raw.toStringList().join(QLatin1Char(','))
                                              : raw.toString();
}

// Exactly n bytes written as 2n hex digits.
std::optional<QByteArray> hexBytes(const QSettings &s, const char *key, int n)
{
    const QString t = text(s, key).trimmed();
    const QByteArray bytes = QByteArray::fromHex(t.toLatin1());
    if (t.size() != 2 * n || bytes.size() != n || bytes.toHex() != t.toLower().toLatin1())
        return std::nullopt;
    return bytes;
}

// A 32-bit word whose low 16 bits are zero.
std::optional<quint32> wordBase(const QSettings &s, const char *key)
{
    const auto v = number(s, key, 0xFFFFFFFFu);
    if (!v || (*v & 0xFFFF) != 0)
        return std::nullopt;
    return quint32(*v);
}

QByteArray lowBytes(const QString &text, int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(text.at(i).unicode() & 0xFF);
    return bytes;
}

}  // namespace

bool KeySettings::createTemplate(const QString &path)
{
    // Never over a file or link that is there; owner-only from the start, so the secrets a
    // user fills in never sit in a wider file.
    if (!Platform::NothingAt(path))
        return false;
    return SettingsText::write(path, SettingsText::Start::Empty, [](QSettings &s) {
        s.setIniCodec("UTF-8");  // key texts may hold any character; each gives its low byte
        for (const char *key : kTemplateKeys)
            s.setValue(QLatin1String(key), QString());
    }, nullptr, WholeFile::Access::OwnerOnly);
}

KeySettings KeySettings::load(const QString &path)
{
    KeySettings k;
    k.m_path = path;
    // A file that cannot be read is the user's: it is refused below, never taken as missing.
    if (Platform::NothingAt(path)) {
        createTemplate(path);
        return k;
    }
    // Keep an existing file private as well (a copy may have arrived with wider rights).
    // A link or anything but a regular file is not read: narrowing it would change the
    // rights of whatever it points at.
    if (!Platform::KeepFileToOwner(path)) {
        k.m_problem = QStringLiteral(" Error:key settings file %1 is not a regular file (a link, a "
                                     "folder or unreadable); it is not read!")
                          .arg(path);
        return k;
    }

    const SettingsText::Reader file(path);
    if (file.status() == SettingsText::ReadStatus::Refused) {
        k.m_problem = QStringLiteral(" Error:%1; it is not read!").arg(file.error());
        return k;
    }
    QSettings &s = file.settings();
    s.setIniCodec("UTF-8");  // key texts may hold any character; each gives its low byte
    if (s.status() != QSettings::NoError)
        return k;

    const QString key = text(s, "image/hex_key_text");
    if (key.size() == 16)
        k.m_hexKeyText = key;
    const QString nonce = text(s, "image/ccm_nonce_text");
    if (nonce.size() == 16)
        k.m_ccmNonceText = nonce;
    if (auto v = number(s, "image/aad_sec_mic", 0xFF))
        k.m_aadSecMic = uint8_t(*v);
    if (auto v = number(s, "image/aad_chip_id", 0xFF))
        k.m_aadChipId = uint8_t(*v);

    const auto b0 = number(s, "ccm_variant/b0_flags", 0xFF);
    const auto ctr = number(s, "ccm_variant/ctr_flags", 0xFF);
    const auto step = number(s, "ccm_variant/counter_step", 0xFFFF);
    // A step of 0 would reuse one key stream block for the whole message.
    if (b0 && ctr && step && *step != 0)
        k.m_variant = CcmVariant{uint8_t(*b0), uint8_t(*ctr), uint16_t(*step)};

    const auto taps = numberList<2>(s, "iv_block/lfsr_taps");
    const auto advance = numberList<6>(s, "iv_block/advance_bits");
    const auto seed = number(s, "iv_block/chip_id_seed", 0xFFFF);
    const auto mask = number(s, "iv_block/random_seed_mask", 0xFFFF);
    if (taps && advance && seed && mask) {
        IvWalk walk;
        walk.taps = *taps;
        walk.advanceBits = *advance;
        walk.chipIdSeed = uint16_t(*seed);
        walk.randomSeedMask = uint16_t(*mask);
        if (walk.problem().isEmpty())
            k.m_walk = walk;
    }

    k.m_keyHalf3856 = hexBytes(s, "key_files/qmx3856_key_half", 8);
    k.m_plain3856 = hexBytes(s, "key_files/qmx3856_plaintext", 16);
    k.m_plain3830 = hexBytes(s, "key_files/qmx3830_plaintext", 16);
    k.m_opkeyC1 = wordBase(s, "key_files/opkey_c1");
    k.m_opkeyC2 = wordBase(s, "key_files/opkey_c2");
    return k;
}

KeySettings KeySettings::fromValues(const QString &hexKey, const QString &ccmNonce, int aadSecMic,
                                    int aadChipId, const CcmVariant &variant, const IvWalk &walk)
{
    KeySettings k;
    k.m_path.clear();
    if (hexKey.size() == 16)
        k.m_hexKeyText = hexKey;
    if (ccmNonce.size() == 16)
        k.m_ccmNonceText = ccmNonce;
    if (aadSecMic >= 0 && aadSecMic <= 0xFF)
        k.m_aadSecMic = uint8_t(aadSecMic);
    if (aadChipId >= 0 && aadChipId <= 0xFF)
        k.m_aadChipId = uint8_t(aadChipId);
    if (variant.step != 0)
        k.m_variant = variant;
    if (walk.problem().isEmpty())
        k.m_walk = walk;
    return k;
}

std::optional<QByteArray> KeySettings::blockKey() const
{
    if (m_hexKeyText.size() != 16)
        return std::nullopt;
    return lowBytes(m_hexKeyText, 16);
}

std::optional<QByteArray> KeySettings::ccmNonce() const
{
    if (m_ccmNonceText.size() != 16)
        return std::nullopt;
    return lowBytes(m_ccmNonceText, 13);
}

bool KeySettings::has(Item item) const
{
    switch (item) {
    case HexKeyText: return blockKey().has_value();
    case CcmNonceText: return ccmNonce().has_value();
    case AadSecMic: return m_aadSecMic.has_value();
    case AadChipId: return m_aadChipId.has_value();
    case VariantParams: return m_variant.has_value();
    case IvWalkParams: return m_walk.has_value();
    case KeyFile3856: return m_keyHalf3856 && m_plain3856;
    case KeyFile3830: return m_plain3830 && m_opkeyC1 && m_opkeyC2;
    }
    return false;
}

QString KeySettings::missingText(Item item) const
{
    static const char *const names[] = {
        "image/hex_key_text (16 characters)",
        "image/ccm_nonce_text (16 characters)",
        "image/aad_sec_mic (one byte)",
        "image/aad_chip_id (one byte)",
        "ccm_variant/b0_flags, ctr_flags and counter_step (non-zero)",
        "iv_block/lfsr_taps, advance_bits, chip_id_seed and random_seed_mask",
        "key_files/qmx3856_key_half (16 hex digits) and qmx3856_plaintext (32 hex digits)",
        "key_files/qmx3830_plaintext (32 hex digits), opkey_c1 and opkey_c2 (low 16 bits zero)",
    };
    if (!m_problem.isEmpty())
        return m_problem;
    const QString file = m_path.isEmpty() ? kKeySettingsFileName : m_path;
    return QStringLiteral(" Error:key setting %1 is missing or invalid in %2!")
        .arg(QLatin1String(names[item]), file);
}
