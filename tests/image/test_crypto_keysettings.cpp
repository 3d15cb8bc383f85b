// The key settings file: created owner-only with empty keys, values read and checked,
// and refusals that name the key but never show a value.
#include <QtTest>

#include <QSettings>
#include <QTemporaryDir>

#include "image/keysettings.h"
#include "tests/unreadable.h"

#include <optional>

// Writes small ini files into a temporary folder, loads them with KeySettings::load() and compares
// what has(), the typed accessors and missingText() then report. Value tests take the accepted set
// from fullValues(), change an entry where needed and pass it through writeFile(); tests about
// quoting or encoding write the raw bytes themselves. Slots ending in _data supply the rows that
// the slot of the same name fetches. The slots share m_dir but use separate file names, so none
// depends on another having run.
class TestKeySettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // An earlier file of that name goes first: data rows reuse one name, and QSettings would
    // otherwise merge the old keys into the new set. QSettings does its own quoting, so a value
    // with a comma, such as "14, 13", is stored as one string and not as a list. sync() puts the
    // file on disk before the caller loads it.
    QString writeFile(const QString &name, const QMap<QString, QString> &values)
    {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        QSettings s(path, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            s.setValue(it.key(), it.value());
        s.sync();
        return path;
    }

    // A set in which each item is accepted. badValuesCountAsMissing() relies on that, since it
    // changes one value and expects the other items to stay present. An entry added here has to be
    // valid by itself and together with its neighbours.
    static QMap<QString, QString> fullValues()
    {
        return {{"image/hex_key_text", "Tk#1 = 16 chars!"},
                {"image/ccm_nonce_text", "CcmNonceText-16c"},
                {"image/aad_sec_mic", "0x5A"},
                {"image/aad_chip_id", "165"},
                {"ccm_variant/b0_flags", "0x3B"},
                {"ccm_variant/ctr_flags", "0x07"},
                {"ccm_variant/counter_step", "0x0101"},
                {"iv_block/lfsr_taps", "14, 13"},
                {"iv_block/advance_bits", "0,3,5,8,11,14"},
                {"iv_block/chip_id_seed", "0x1234"},
                {"iv_block/random_seed_mask", "0x4001"},
                {"key_files/qmx3856_key_half", "0123456789ABCDEF"},
                {"key_files/qmx3856_plaintext", "00112233445566778899aabbccddeeff"},
                {"key_files/qmx3830_plaintext", "ffeeddccbbaa99887766554433221100"},
                {"key_files/opkey_c1", "0x12340000"},
                {"key_files/opkey_c2", "0xABCD0000"}};
    }

private slots:
    void missingFileIsCreatedPrivateAndEmpty()
    {
        const QString path = m_dir.filePath("fresh/keys.ini");
        // The folder is made beforehand, so that the file alone is left for load() to create.
        QDir().mkpath(m_dir.filePath("fresh"));
        const KeySettings k = KeySettings::load(path);
        QVERIFY(QFile::exists(path));
#ifdef Q_OS_UNIX
        // On Unix Qt reports the current user's rights in the User flags besides the Owner flags.
        // Those are masked out, and the rest must equal owner read and write exactly, so a group
        // or other bit fails the comparison.
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
        // Walks the enum by number, which needs consecutive values with HexKeyText first and
        // KeyFile3830 last. An item outside that range would go unchecked.
        for (int item = KeySettings::HexKeyText; item <= KeySettings::KeyFile3830; ++item)
            QVERIFY(!k.has(KeySettings::Item(item)));
        QSettings s(path, QSettings::IniFormat);
        // The key stands in the file although has() denied its item just above: a key that is
        // listed without a value counts as missing.
        QVERIFY(s.contains("image/hex_key_text"));
        QVERIFY(s.contains("iv_block/random_seed_mask"));
        QVERIFY(k.missingText(KeySettings::HexKeyText).contains("image/hex_key_text"));
    }

    void valuesAreRead()
    {
        const KeySettings k = KeySettings::load(writeFile("full.ini", fullValues()));
        QCOMPARE(*k.blockKey(), QByteArray("Tk#1 = 16 chars!"));
        // The setting has 16 characters and the nonce takes the first 13, so "CcmNonceText-16c"
        // loses its "16c".
        QCOMPARE(*k.ccmNonce(), QByteArray("CcmNonceText-"));
        QCOMPARE(*k.aadSecMic(), uint8_t(0x5A));
        // Written as decimal 165 in the file: 10 * 16 + 5, that is 0xA5.
        QCOMPARE(*k.aadChipId(), uint8_t(0xA5));
        QCOMPARE(k.ccmVariant()->b0Flags, uint8_t(0x3B));
        QCOMPARE(k.ccmVariant()->ctrFlags, uint8_t(0x07));
        QCOMPARE(k.ccmVariant()->step, uint16_t(0x0101));
        QCOMPARE(k.ivWalk()->taps, (std::array<int, 2>{14, 13}));
        // Index 5 is the last of the six listed bits, so this also shows that the list was read to
        // its end.
        QCOMPARE(k.ivWalk()->advanceBits[5], 14);
        QCOMPARE(k.ivWalk()->chipIdSeed, uint16_t(0x1234));
        QCOMPARE(*k.keyHalf3856(), QByteArray::fromHex("0123456789abcdef"));
        QCOMPARE(*k.plain3830(), QByteArray::fromHex("ffeeddccbbaa99887766554433221100"));
        QCOMPARE(*k.opkeyC2(), 0xABCD0000u);
    }

    void keyTextWithSeparatorsAsWrittenByHand()
    {
        const QString path = m_dir.filePath("hand.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written raw, because QSettings would quote the commas. Unquoted, QSettings reads such a
        // value as a string list, yet the key must come back as the one 16-character text with its
        // commas. The quoted nonce keeps its leading spaces and its semicolon, which unquoted
        // would start a comment.
        f.write("[image]\nhex_key_text=ab,cd,ef,gh12345\nccm_nonce_text=\"  quoted; text  \"\n");
        f.close();
        const KeySettings k = KeySettings::load(path);
        QVERIFY(k.has(KeySettings::HexKeyText) && k.has(KeySettings::CcmNonceText));
        QCOMPARE(*k.blockKey(), QByteArray("ab,cd,ef,gh12345"));
        QCOMPARE(*k.ccmNonce(), QByteArray("  quoted; tex"));
    }

    void keyTextInUtf8GivesLowBytes()
    {
        const QString path = m_dir.filePath("utf8.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text has 16 characters but 18 bytes in UTF-8, as each U+00E9 is stored as C3 A9. The
        // length rule must count characters, and each character then gives one key byte, here E9.
        f.write(QStringLiteral("[image]\nhex_key_text=\u00e9t\u00e9-key-16-chars\n").toUtf8());
        f.close();
        const KeySettings k = KeySettings::load(path);
        QVERIFY(k.has(KeySettings::HexKeyText));
        QCOMPARE(*k.blockKey(), QByteArray("\xe9t\xe9-key-16-chars"));
    }

    void widerFileIsMadePrivate()
    {
#ifdef Q_OS_UNIX
        const QString path = writeFile("wide.ini", fullValues());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        // Called for its effect on the file's rights; the settings it returns are not needed.
        KeySettings::load(path);
        QVERIFY(!(QFile::permissions(path) & QFileDevice::ReadOther));
#endif
    }

    // A link is never followed to narrow rights, and nothing but a regular file is read. A
    // file the user may not read is theirs all the same: refused, never taken for a
    // missing one and replaced by the template.
    void onlyARegularFileIsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a readable file") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("folder") << "folder";
        QTest::newRow("mode 000") << "mode 000";
    }

    // Puts one kind of object at the path, loads it, and expects a refusal that leaves the object
    // as it was. Each row gets a folder of its own, because the rows reuse the names keys.ini and
    // shared.ini for different things.
    void onlyARegularFileIsRead()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("keys.ini");
        // Created in the "link" row alone. In the "dangling" row it stays absent, and it must
        // still be absent after load(), which shows that no template was written through the link.
        const QString target = dir.filePath("shared.ini");
        if (kind == "link") {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("[image]\nhex_key_text=Tk#1 = 16 chars!\n");
            t.close();
            // Group and others may read the target, so a narrowing of rights through the link
            // would show in the check after load().
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            QVERIFY(QFile::link(target, path));
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(target, path));
        } else if (kind == "mode 000") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[image]\nhex_key_text=Tk#1 = 16 chars!\n");
            f.close();
            QString skip;
            // Where the file can't be made unreadable, the row is skipped with the reason given
            // and does not fail.
            if (!Unreadable::make(kind, path, &skip))
                QSKIP(qPrintable(skip));
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        // An optional, so that the override exists in the "mode 000" row alone: emplace() starts
        // it just before load() and reset() ends it just after, ahead of the remaining file
        // checks.
        std::optional<Unreadable::NoReadOverride> asAnyUser;
        if (kind == "mode 000")
            QVERIFY(asAnyUser.emplace().ok());
        const KeySettings k = KeySettings::load(path);
        asAnyUser.reset();
        QVERIFY(!k.has(KeySettings::HexKeyText));
        QVERIFY2(k.missingText(KeySettings::HexKeyText).contains(path + " is not a regular file"),
                 qPrintable(k.missingText(KeySettings::HexKeyText)));
        if (kind == "link")
            QVERIFY(QFile::permissions(target) & QFileDevice::ReadOther);
        else if (kind == "dangling")
            QVERIFY(!QFile::exists(target));
        if (kind == "mode 000") {
            // With the current user's flags masked out nothing may remain, so load() has not
            // widened the rights to get at the file.
            QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser
                                                  | QFileDevice::ExeUser), QFileDevice::Permissions());
            // Owner read is given back only after the rights were compared. The content can then
            // be read, and equal bytes show that the template did not replace it.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("[image]\nhex_key_text=Tk#1 = 16 chars!\n"));
        }
#else
        QSKIP("links and rights as on Unix");
#endif
    }

    // Decimal or 0x hex only: a leading 0 is no octal prefix, a sign is no number.
    void numbersAreDecimalOrHex_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("read");  // -1: refused
        QTest::newRow("010 is ten") << "010" << 10;
        QTest::newRow("0x10") << "0x10" << 16;
        QTest::newRow("0XfF") << "0XfF" << 255;
        QTest::newRow("plain decimal") << "165" << 165;
        QTest::newRow("sign") << "+5" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("octal digits after 0o") << "0o7" << -1;
        QTest::newRow("hex without prefix") << "A5" << -1;
        QTest::newRow("0x alone") << "0x" << -1;
    }

    void numbersAreDecimalOrHex()
    {
        QFETCH(QString, value);
        QFETCH(int, read);
        auto values = fullValues();
        values["image/aad_chip_id"] = value;
        // Only the "010" row puts leading zeros into the list. "014, 013" has to give 14 and 13;
        // read as octal it would give 12 and 11.
        values["iv_block/lfsr_taps"] = value == "010" ? "014, 013" : "14, 13";
        const KeySettings k = KeySettings::load(writeFile("numbers.ini", values));
        // A refused number leaves the optional empty, so its presence is compared before it is
        // dereferenced.
        QCOMPARE(k.aadChipId().has_value(), read >= 0);
        if (read >= 0)
            QCOMPARE(int(*k.aadChipId()), read);
        if (value == "010")  // list items follow the same rule
            QCOMPARE(k.ivWalk()->taps, (std::array<int, 2>{14, 13}));
    }

    void badValuesCountAsMissing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("item");
        QTest::newRow("key text of 15") << "image/hex_key_text" << "fifteen chars.." << int(KeySettings::HexKeyText);
        QTest::newRow("key text of 17") << "image/hex_key_text" << "seventeen chars.." << int(KeySettings::HexKeyText);
        QTest::newRow("nonce text short") << "image/ccm_nonce_text" << "short" << int(KeySettings::CcmNonceText);
        QTest::newRow("aad above a byte") << "image/aad_sec_mic" << "0x100" << int(KeySettings::AadSecMic);
        QTest::newRow("aad not a number") << "image/aad_chip_id" << "zz" << int(KeySettings::AadChipId);
        // The keys of a group share one item: a bad counter_step or a bad b0_flags each makes
        // VariantParams as a whole count as missing.
        QTest::newRow("counter step 0") << "ccm_variant/counter_step" << "0" << int(KeySettings::VariantParams);
        QTest::newRow("flags above a byte") << "ccm_variant/b0_flags" << "0x1FF" << int(KeySettings::VariantParams);
        QTest::newRow("five advance bits") << "iv_block/advance_bits" << "0,1,2,3,4" << int(KeySettings::IvWalkParams);
        // 14 digits make 7 bytes, where the accepted value in fullValues() has 16 digits for 8
        // bytes.
        QTest::newRow("key half of 7 bytes") << "key_files/qmx3856_key_half" << "0123456789ABCD" << int(KeySettings::KeyFile3856);
        // Still 32 characters long, so the refusal comes from the "g" and not from the length.
        QTest::newRow("plaintext not hex") << "key_files/qmx3830_plaintext" << "ffeeddccbbaa99887766554433221g00"
                                           << int(KeySettings::KeyFile3830);
        QTest::newRow("opkey base with low bits") << "key_files/opkey_c1" << "0x12340001" << int(KeySettings::KeyFile3830);
        // Read as octal, 0200000 would be the valid base 0x10000; as decimal it has low bits.
        QTest::newRow("opkey base with a leading 0") << "key_files/opkey_c1" << "0200000" << int(KeySettings::KeyFile3830);
        // 0x4001 equals random_seed_mask in fullValues(), so it has no bit outside the mask. The
        // accepted seed 0x1234 has several, 0x0200 among them.
        QTest::newRow("seed reachable by random seeds") << "iv_block/chip_id_seed" << "0x4001" << int(KeySettings::IvWalkParams);
    }
    void badValuesCountAsMissing()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, item);
        auto values = fullValues();
        values[key] = value;
        const KeySettings k = KeySettings::load(writeFile("bad.ini", values));
        QVERIFY(!k.has(KeySettings::Item(item)));
        // The damage must stay within one item: the others still load from the same file.
        for (int other = KeySettings::HexKeyText; other <= KeySettings::KeyFile3830; ++other)
            if (other != item)
                QVERIFY(k.has(KeySettings::Item(other)));
        const QString text = k.missingText(KeySettings::Item(item));
        QVERIFY(text.contains("bad.ini"));
        // The refusal names the key, never a value of the file.
        QVERIFY(!text.contains(fullValues()["image/hex_key_text"]));
        // Values of up to three characters are left out, since they can occur in the message by
        // chance: "0" is part of the key name b0_flags.
        if (value.size() > 3)
            QVERIFY(!text.contains(value));
    }
};

QTEST_GUILESS_MAIN(TestKeySettings)
#include "test_crypto_keysettings.moc"
