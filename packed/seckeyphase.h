// The key phase of a generation: the keys and the IV of the current line of a ".sec.csv"
// pack, checked, turned into the key buffers, and the key block texts the record
// sequence writes. Widget-free; the window shows the fields and fills the buffers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "app/types.h"

namespace SecKeyPhase {

// Which rows a chip and key type take from the pack (None: the pack is not consulted).
enum class Variant {
    None,
    Ota3820,   // QMX3820/3822/3860, SEC_MIC: g_sec_key, g_ota_sec_key, iv, key-area words
    Otp3856,   // QMX3856, SEC_MIC: g_sec_key, iv, sec_key, sec_mic
    Mic3830,   // QMX3830/3833, SEC_MIC: g_sec_key, sec_key
    ChipId3830 // QMX3830/3833, CHIP_ID: g_sec_key, iv, sec_key
};
Variant variantFor(int chip, int keyType);

struct Outcome {
    bool ok = false;
    QString error;                   // the red line when !ok
    std::optional<QString> key1;     // text for KEY1, when a row gave one
    std::optional<QString> key2;     // text for KEY2
    std::optional<QString> ivField;  // characters for the IV field
    std::optional<QByteArray> secKey;     // 16 bytes
    std::optional<QByteArray> otaSecKey;  // 16 bytes
    std::optional<QByteArray> secIv;      // 13 bytes
    QString secKeyText;              // key block of QMX3820/3822
    QString otpKeyText;              // key block of QMX3856 (also made for QMX3830/3833)
};

// line: the pack's current data line, one row per column; packPath decides by its
// complete suffix ("sec.csv") whether the key block texts are made.
Outcome run(Variant v, bool ota, const QList<CfgPackRow> &line, const QString &packPath, bool otpChecked);

// The characters whose codes are the text's digit pairs (a pair that is not hex gives 0).
QString ivCharacters(const QString &hex);

}  // namespace SecKeyPhase
