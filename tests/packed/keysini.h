// The keys.ini the packed image window tests build with.
#pragma once

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QString>

// The IV walk's settings, which ENC_IV builds need.
const QMap<QString, QString> kIvWalk = {{"iv_block/lfsr_taps", "14,13"},
                                        {"iv_block/advance_bits", "0,3,5,8,11,14"},
                                        {"iv_block/chip_id_seed", "0x1234"},
                                        {"iv_block/random_seed_mask", "0x4001"}};

// A fresh keys.ini at path with the block key and the CCM variant, and `more` besides.
inline void writeTestKeysIni(const QString &path, const QMap<QString, QString> &more = {})
{
    QFile::remove(path);
    QSettings keys(path, QSettings::IniFormat);
    keys.setValue("image/hex_key_text", "TestKeyText16chr");
    keys.setValue("ccm_variant/b0_flags", "0x3B");
    keys.setValue("ccm_variant/ctr_flags", "0x07");
    keys.setValue("ccm_variant/counter_step", "0x0101");
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        keys.setValue(it.key(), it.value());
}
