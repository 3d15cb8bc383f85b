// Device secrets and constants of the image encryption, read from their own settings file
// beside "config.ini" (kKeySettingsFileName). The file is created readable and writable by
// its owner only, with every key present and empty, for the operator to fill in. Values
// are never logged or shown; a missing or malformed value makes the operation that needs
// it refuse with missingText().
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "image/ccm.h"
#include "image/ivblock.h"

extern const QString kKeySettingsFileName;  // "keys.ini"

class KeySettings {
public:
    enum Item {
        HexKeyText,     // image/hex_key_text: 16 characters, the block key
        CcmNonceText,   // image/ccm_nonce_text: 16 characters, the first 13 the CCM nonce
        AadSecMic,      // image/aad_sec_mic: one byte
        AadChipId,      // image/aad_chip_id: one byte
        VariantParams,  // ccm_variant/b0_flags, ctr_flags, counter_step
        IvWalkParams,   // iv_block/lfsr_taps, advance_bits, chip_id_seed, random_seed_mask
        KeyFile3856,    // key_files/qmx3856_key_half, qmx3856_plaintext
        KeyFile3830,    // key_files/qmx3830_plaintext, opkey_c1, opkey_c2
    };

    // Reads the file; creates it (owner-only, keys empty) when it does not exist. A file
    // that cannot be read gives settings without values.
    static KeySettings load(const QString &path = kKeySettingsFileName);
    // Writes the empty template with owner-only permissions; false when it cannot.
    static bool createTemplate(const QString &path);
    // Settings from values in memory (tests, and callers that hold their own).
    static KeySettings fromValues(const QString &hexKey, const QString &ccmNonce, int aadSecMic,
                                  int aadChipId, const CcmVariant &variant, const IvWalk &walk);

    // The 16-character key text (empty when not set).
    QString hexKeyText() const { return m_hexKeyText; }
    // Low bytes of the 16 key-text characters.
    std::optional<QByteArray> blockKey() const;
    // Low bytes of the first 13 characters of the CCM nonce text.
    std::optional<QByteArray> ccmNonce() const;
    std::optional<uint8_t> aadSecMic() const { return m_aadSecMic; }
    std::optional<uint8_t> aadChipId() const { return m_aadChipId; }
    std::optional<CcmVariant> ccmVariant() const { return m_variant; }
    std::optional<IvWalk> ivWalk() const { return m_walk; }
    // Key file constants: the QMX3856 key half (8 bytes) and plaintext (16 bytes), the
    // QMX3830/3833 plaintext (16 bytes) and the opkey word bases (low 16 bits zero).
    std::optional<QByteArray> keyHalf3856() const { return m_keyHalf3856; }
    std::optional<QByteArray> plain3856() const { return m_plain3856; }
    std::optional<QByteArray> plain3830() const { return m_plain3830; }
    std::optional<quint32> opkeyC1() const { return m_opkeyC1; }
    std::optional<quint32> opkeyC2() const { return m_opkeyC2; }

    bool has(Item item) const;
    // The refusal text for a value that is missing: names the file and the key, never a value.
    QString missingText(Item item) const;
    QString path() const { return m_path; }

private:
    QString m_path = kKeySettingsFileName;
    QString m_hexKeyText;
    QString m_ccmNonceText;
    std::optional<uint8_t> m_aadSecMic, m_aadChipId;
    std::optional<CcmVariant> m_variant;
    std::optional<IvWalk> m_walk;
    std::optional<QByteArray> m_keyHalf3856, m_plain3856, m_plain3830;
    std::optional<quint32> m_opkeyC1, m_opkeyC2;
};
