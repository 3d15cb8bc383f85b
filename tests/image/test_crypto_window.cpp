// The window's encryption slots through the form: IV field preparation, refusals of
// placeholder IVs and unloaded keys, the encrypted copy's path, the IV block, boot image
// encryption and decryption. Keys come from a keys.ini the test writes in its own folder.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include "app/velmora.h"
#include "image/imageencrypt.h"
#include "image/intelhex.h"
#include "image/seckeys.h"
#include "tests/windowfixture.h"

namespace {

// A window whose chip-ID read puts a prepared ID into the fields (empty: no chip).
class CryptoWindow : public Velmora {
    Q_OBJECT
public:
    // Set by a test before it selects the chip-ID key type or starts a run; clearing both makes
    // the next read come back empty.
    QString tid, sid;
public slots:
    void checkChipIdOnly()
    {
        ui.id_lineEdit_TID->setText(tid);
        ui.id_lineEdit_SID->setText(sid);
    }
};

// Reduces a file to pairs of address and bytes, so that two images compare by the data they hold
// and not by how their records are laid out.
QList<QPair<quint32, QByteArray>> content(const QString &path)
{
    QList<QPair<quint32, QByteArray>> out;
    for (const auto &p : readHexFile(path).parts)
        out.append({p->addrValue(), p->bytes()});
    return out;
}

}  // namespace

// The slots drive one window, opened in initTestCase() and closed at the end, so field contents,
// chipVersion and the key settings carry over from slot to slot. A slot therefore sets the fields
// it depends on, and one that changes keys.ini writes the complete file again before it ends. The
// log carries over too: where a message may already stand in it, the test compares the number of
// occurrences before and after.
class TestCryptoWindow : public QObject, protected WindowFixture<CryptoWindow> {
    Q_OBJECT

private:
    // The log view's text without its HTML escapes.
    QString log() const
    {
        QString t = w->util.logHtml;
        t.replace("&nbsp;", " ").replace("&gt;", ">").replace("&lt;", "<");
        // The ampersand is restored last. Done earlier, a logged "&gt;", escaped as "&amp;gt;",
        // would be unescaped twice and end up as ">".
        return t.replace("&quot;", "\"").replace("&#39;", "'").replace("&amp;", "&");
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // With complete false the image group is left out, which takes away the block key and the
    // nonce text. The old file is removed first, or its image keys would survive the shorter
    // write. The settings reach the disk when the QSettings object goes out of scope on return.
    void writeKeys(bool complete)
    {
        QFile::remove(path("keys.ini"));
        QSettings s(path("keys.ini"), QSettings::IniFormat);
        if (complete) {
            s.setValue("image/hex_key_text", "TestKeyText16chr");
            s.setValue("image/ccm_nonce_text", "CcmNonceText-16c");
            s.setValue("image/aad_sec_mic", "0x5A");
            s.setValue("image/aad_chip_id", "0xA5");
        }
        s.setValue("ccm_variant/b0_flags", "0x3B");
        s.setValue("ccm_variant/ctr_flags", "0x07");
        s.setValue("ccm_variant/counter_step", "0x0101");
        s.setValue("iv_block/lfsr_taps", "14,13");
        s.setValue("iv_block/advance_bits", "0,3,5,8,11,14");
        s.setValue("iv_block/chip_id_seed", "0x1234");
        s.setValue("iv_block/random_seed_mask", "0x4001");
    }

    void writeImage(const QString &name)
    {
        // Two parts far apart, of 20 and 36 bytes. Neither is a multiple of the 16-byte AES block
        // (16 + 4 and 32 + 4), so each ends in a partial block.
        const HexPackList parts{
            HexPackPtr::create(HexPack::fromBytes("11002000", QByteArray(20, 'a'))),
            HexPackPtr::create(HexPack::fromBytes("1FFF4000", QByteArray(36, 'b')))};
        // A failing QVERIFY returns from this helper alone; the calling test is marked as failed
        // but runs on.
        QVERIFY(writeHexPackFile(path(name), parts));
    }

    // The application encryption of QMX3812 with a typed IV (key type ENC_IV).
    RW_STATUS encryptWithTypedIv(const QString &image)
    {
        w->chipVersion = 1;
        // Comes before the typed text, because selecting this key type writes its prompt into the
        // IV field and would overwrite the IV.
        setKeyType(0);
        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
        w->ui.appHexFileLineEdit->setText(path(image));
        return w->doHexAesEnc();
    }

    // A combo box sends no change signal when it is set to the index it already has. In that case
    // the slot is called directly, so the fields are prepared again either way.
    void setKeyType(int index)
    {
        if (w->ui.encKeyTypeCombBox->currentIndex() == index)
            w->IVInputSelection(index);
        else
            w->ui.encKeyTypeCombBox->setCurrentIndex(index);
    }

private slots:
    void initTestCase()
    {
        writeKeys(true);
        openWindow();
        // chipVersion indexes this list and the entry becomes part of the output name: 1 gives
        // app_QMX3812.hexe, 4 gives app_QMX3856.hexe. The names are filled in only when the list
        // is shorter than the twelve that the tests expect.
        if (chipVersionList.size() < 12)
            chipVersionList = QStringList{"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                                          "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};
        writeImage("app.hex");
        writeImage("boot.hex");
    }

    void cleanupTestCase() { closeWindow(); }

    void encIvPromptIsRefusedTypedIvIsKept()
    {
        w->chipVersion = 1;
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        setKeyType(0);
        // The prompt is 13 characters long, just like a real IV, so a check of the length alone
        // would let it through as one.
        QCOMPARE(w->ui.encKeyLineEdit->text(), QStringLiteral("---INPUT-IV--"));
        QVERIFY(log().contains("INPUT IV[13] for Encryption !!!"));

        w->doHexAesEncTrigger();
        QVERIFY(log().contains("IV not given"));
        QVERIFY(log().contains("ENCRYPT Break:: Fail!"));
        // A failed run must leave neither a path for later steps to pick up nor an output file.
        QVERIFY(w->lastAppHexePath.isEmpty());
        QVERIFY(!QFile::exists(path("app_QMX3812.hexe")));

        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
        QCOMPARE(w->doHexAesEnc(), RW_SUCCESS);
        QCOMPARE(w->ui.encKeyLineEdit->text(), QStringLiteral("MyOwnIv-12345"));
        QCOMPARE(w->lastAppHexePath, path("app_QMX3812.hexe"));
        QVERIFY(QFile::exists(w->lastAppHexePath));

        // The same IV decrypts it; the ".hexd" holds the source image.
        w->ui.appHexFileLineEdit->setText(w->lastAppHexePath);
        QCOMPARE(w->doHexAesDec(), RW_SUCCESS);
        QCOMPARE(content(path("app_QMX3812.hexd")), content(path("app.hex")));

        // Another IV: tags fail, the run fails, no ".hexd" is left behind.
        QFile::remove(path("app_QMX3812.hexd"));
        // Differs from the right IV in the last character only, which is enough to make the tags
        // fail.
        w->ui.encKeyLineEdit->setText("MyOwnIv-12346");
        QCOMPARE(w->doHexAesDec(), RW_FAILURE);
        QVERIFY(log().contains("AES DEC FAIL->#0"));
        QVERIFY(!QFile::exists(path("app_QMX3812.hexd")));
    }

    // An .ihex input is converted where no file of the user's can be replaced; the
    // encrypted images still land beside the input.
    void ihexInputLeavesTheUsersHexAlone()
    {
        QVERIFY(QFile::copy(path("app.hex"), path("fw.ihex")));
        // fw.hex is the name a conversion beside the input would take. The text planted there is
        // no image, so an overwrite shows up in the comparison at the end.
        QFile user(path("fw.hex"));
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.write("not an image of this run\n");
        user.close();

        QCOMPARE(encryptWithTypedIv("fw.ihex"), RW_SUCCESS);
        QCOMPARE(w->lastAppHexePath, path("fw_QMX3812.hexe"));
        // The IV typed for the application run is still in the field and serves this run too. The
        // boot output carries no chip name, hence fw.hexe beside fw_QMX3812.hexe.
        w->ui.bootHexFileLineEdit->setText(path("fw.ihex"));
        QCOMPARE(w->doBootHexAesEnc(), RW_SUCCESS);
        QCOMPARE(w->lastBootHexePath, path("fw.hexe"));

        QVERIFY(user.open(QIODevice::ReadOnly));
        QCOMPARE(user.readAll(), QByteArray("not an image of this run\n"));
    }

    void decryptionTakesOnlyHexe()
    {
        // The suffix merely begins with ".hexe", so a search for that text within the name would
        // accept it. No such file is written here; the logged message shows that the name was
        // refused.
        w->ui.appHexFileLineEdit->setText(path("app_QMX3822.hexe16"));
        QCOMPARE(w->doHexAesDec(), RW_FAILURE);
        QVERIFY(log().contains("ENCRYPT::ERROR File format(*.hexe) !!! CHECK !!!"));
    }

    void chipIdIv()
    {
        w->chipVersion = 0;
        w->tid = "0123456789ABCD";
        w->sid = "fedcba98";
        setKeyType(1);
        // Thirteen characters: the last ten of the TID, "456789ABCD", then the third, fourth and
        // eighth of the SID "fedcba98", which are "d", "c" and "8".
        QCOMPARE(w->ui.encKeyLineEdit->text(), QStringLiteral("456789ABCDdc8"));
        QVERIFY(w->ui.encKeyLineEdit->isReadOnly());

        // The field still holds the good IV at this point. Emptying the IDs shows that the run
        // reads the chip again and does not encrypt with the IV from before.
        w->tid.clear();
        w->sid.clear();
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        QCOMPARE(w->doHexAesEnc(), RW_FAILURE);  // the read inside the run fails
        QCOMPARE(w->ui.encKeyLineEdit->text(), QStringLiteral("-INVALID--ID-"));
        QVERIFY(log().contains("IV by CHIPID Break:: Fail!"));
        QVERIFY(w->lastAppHexePath.isEmpty());
    }

    void noEncryptionDisablesTheFields()
    {
        setKeyType(2);
        for (QLineEdit *f : {w->ui.encKeyLineEdit, w->ui.bootEncKeyLineEdit, w->ui.appEncKeyLineEdit}) {
            QCOMPARE(f->text(), QStringLiteral("---NONE---"));
            QVERIFY(!f->isEnabled());
        }
        // Through the trigger this key type is logged as no encryption, whereas the direct call
        // further down returns RW_FAILURE because the IV field is disabled.
        w->doHexAesEncTrigger();
        QVERIFY(log().contains("ENCRYPT::[-NO-ENC]"));
        QVERIFY(w->IVBlockGen().isEmpty());
        QVERIFY(log().contains("IV BLOCK GEN [-NO-ENC-]"));
        w->chipVersion = 1;
        QCOMPARE(w->doHexAesEnc(), RW_FAILURE);
        QVERIFY(log().contains("ENCRYPT::IV KEY Disable!"));
    }

    void secMicNeedsKeysOfTheNamedPack()
    {
        // Starts without loaded keys whatever ran before, so the first run has to fail for that
        // reason.
        forgetSecKeys();
        w->chipVersion = 4;
        w->ui.BankBox->setCurrentText("No OTA");
        // The slot before leaves the IV field disabled, and a disabled field counts as no IV.
        w->ui.encKeyLineEdit->setEnabled(true);
        setKeyType(3);
        w->ui.encKeyLineEdit->setText("PackIv0123456");
        w->ui.imgSecCheckBox->setChecked(true);
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        w->ui.batchCfgLine->setText(path("line.sec.csv"));
        QCOMPARE(w->doHexAesEnc(), RW_FAILURE);
        QVERIFY(log().contains("g_sec_key not loaded"));

        for (int i = 0; i < 16; ++i)
            g_sec_key[i] = quint8(i + 1);
        // Ties the filled buffer to the pack's path. The run accepts the keys as long as the pack
        // field names this same path, which is why the change of name below is refused although
        // the bytes in g_sec_key stay the same.
        noteSecKeysLoaded(path("line.sec.csv"), true, false, false);
        QCOMPARE(w->doHexAesEnc(), RW_SUCCESS);
        QCOMPARE(w->lastAppHexePath, path("app_QMX3856.hexe"));
        QVERIFY(partFlag1);

        // Another pack named in the field: the buffers are stale.
        w->ui.batchCfgLine->setText(path("other.sec.csv"));
        QCOMPARE(w->doHexAesEnc(), RW_FAILURE);
        QVERIFY(w->lastAppHexePath.isEmpty());
    }

    void bootImageUsesTheBlockKey()
    {
        w->chipVersion = 5;
        w->ui.encKeyLineEdit->setEnabled(true);
        w->ui.encKeyLineEdit->setText("BootIv0123456");
        w->ui.bootHexFileLineEdit->setText(path("boot.hex"));
        QCOMPARE(w->doBootHexAesEnc(), RW_SUCCESS);
        // Unlike the application output, the boot output has no chip name in it.
        // derivedNamesReplaceNoInput() makes use of that: a boot image already called .hexe would
        // be its own output.
        QCOMPARE(w->lastBootHexePath, path("boot.hexe"));
        // It decrypts with the block key and the same IV.
        w->ui.appHexFileLineEdit->setText(path("boot.hexe"));
        QCOMPARE(w->doHexAesDec(), RW_SUCCESS);
        QCOMPARE(content(path("boot.hexd")), content(path("boot.hex")));

        // The IV text stays in the field; disabling it is enough for a refusal, and the path of
        // the successful run above must be cleared.
        w->ui.encKeyLineEdit->setEnabled(false);
        QCOMPARE(w->doBootHexAesEnc(), RW_FAILURE);
        QVERIFY(w->lastBootHexePath.isEmpty());
    }

    void ivBlockCarriesTheFieldIv()
    {
        w->ui.encKeyLineEdit->setEnabled(true);
        setKeyType(3);
        w->ui.encKeyLineEdit->setText("BlockIv012345");
        const QString text = w->IVBlockGen();
        QCOMPARE(text.size(), 2048);
        QVERIFY(log().contains("IV BLOCK GEN [OK  !!!]"));
        const KeySettings keys = KeySettings::load();
        // ivWalk() is dereferenced without a check, so the iv_block keys have to be complete.
        // writeKeys() writes them in both of its modes.
        QVERIFY(ivBlockTextHoldsIv(*keys.ivWalk(), text, "BlockIv012345"));
    }

    // 0x8000 brings the counter back to 0 after two blocks: the key stream would repeat.
    void counterStepThatRepeatsRefuses()
    {
        writeKeys(true);
        {
            // The inner scope ends the QSettings object, which writes the changed step to disk
            // before the encryption reads the file. Twice 0x8000 is 0x10000, which is 0 again in
            // 16 bits.
            QSettings keys(path("keys.ini"), QSettings::IniFormat);
            keys.setValue("ccm_variant/counter_step", "0x8000");
        }
        // Earlier tests leave this output behind. Without the removal its absence at the end would
        // prove nothing about this run.
        QFile::remove(path("app_QMX3812.hexe"));
        QCOMPARE(encryptWithTypedIv("app.hex"), RW_FAILURE);
        QVERIFY(log().contains("counter_step 0x8000 repeats its counter after 2 blocks"));
        QVERIFY(!QFile::exists(path("app_QMX3812.hexe")));
        // Puts the usable counter step back for the tests that follow.
        writeKeys(true);
    }

    // Every name an encryption or a block copy derives from its input is checked against
    // that input: the derived name is the input's own, or a link to it is planted there.
    void derivedNamesReplaceNoInput_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("link");  // empty: the derived name is the input's own
        // The boot output is the base name plus ".hexe", so self.hexe maps onto itself without a
        // link. The other operations yield a different name, and there the row plants a link under
        // it.
        QTest::newRow("boot image named .hexe") << "boot" << "self.hexe" << "";
        QTest::newRow("application .hexe, a link to the input") << "app" << "la.hex" << "la_QMX3812.hexe";
        QTest::newRow("decrypted .hexd, a link to the input") << "dec" << "ld.hexe" << "ld.hexd";
        QTest::newRow("16 KB block copy, a link to the input") << "hex16" << "lb.hex" << "lb_QMX3820.hex16";
        QTest::newRow("4 KB block copy, a link to the input") << "hex4" << "lc.hex" << "lc_QMX3820.hex4";
    }

    void derivedNamesReplaceNoInput()
    {
        QFETCH(QString, op);
        QFETCH(QString, input);
        QFETCH(QString, link);
        // The "dec" row gets a plain image under a .hexe name, which could fail to decrypt for
        // other reasons as well. The "would replace" message counted below ties the failure to the
        // name check.
        writeImage(input);
        if (!link.isEmpty()) {
            QFile::remove(path(link));
            QVERIFY(QFile::link(path(input), path(link)));
        }
        QFile in(path(input));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray before = in.readAll();
        in.close();
        // Taken before the run, since earlier rows have logged the same words. Exactly one more is
        // expected afterwards.
        const int logged = log().count("would replace");

        if (op == "boot") {
            w->chipVersion = 5;
            w->ui.encKeyLineEdit->setEnabled(true);
            w->ui.encKeyLineEdit->setText("BootIv0123456");
            w->ui.bootHexFileLineEdit->setText(path(input));
            QCOMPARE(w->doBootHexAesEnc(), RW_FAILURE);
            QVERIFY(w->lastBootHexePath.isEmpty());
        } else if (op == "app") {
            QCOMPARE(encryptWithTypedIv(input), RW_FAILURE);
            QVERIFY(w->lastAppHexePath.isEmpty());
        } else if (op == "dec") {
            w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
            w->ui.appHexFileLineEdit->setText(path(input));
            QCOMPARE(w->doHexAesDec(), RW_FAILURE);
        } else {
            // Index 2 is QMX3820, the chip name in the links planted for the two block copies.
            w->chipVersion = 2;
            QVERIFY((op == "hex16" ? w->doGenerateHex16File(path(input)) : w->doGenerateHex4File(path(input))).isEmpty());
        }
        QVERIFY2(log().count("would replace") == logged + 1, qPrintable(log().right(800)));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), before);
        // The link itself must survive too. An output moved over it would leave the input's bytes
        // intact and yet replace the link by a file.
        if (!link.isEmpty())
            QVERIFY(QFileInfo(path(link)).isSymLink());
    }

    // An image of address and end records alone, or of nothing, holds nothing to encrypt.
    void imageOfNoDataIsNotEncrypted_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("end record alone") << QByteArray(":00000001FF\r\n");
        // The first record sets the upper address to 0x1100 and carries no data. Its checksum
        // follows from 02 + 04 + 11 = 17 hex, whose two's complement is E9.
        QTest::newRow("address and end records") << QByteArray(":020000041100E9\r\n:00000001FF\r\n");
    }

    void imageOfNoDataIsNotEncrypted()
    {
        QFETCH(QByteArray, text);
        QFile f(path("nodata.hex"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QFile::remove(path("nodata_QMX3812.hexe"));
        w->chipVersion = 1;
        setKeyType(0);
        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
        w->ui.appHexFileLineEdit->setText(path("nodata.hex"));
        // Both messages may stand in the log from earlier runs, so the counts show what this run
        // adds: one break and no finish.
        const int finished = log().count("ENCRYPT Finish: OK!!!");
        const int broken = log().count("ENCRYPT Break:: Fail!");
        w->doHexAesEncTrigger();
        QVERIFY2(log().count("ENCRYPT Break:: Fail!") == broken + 1, qPrintable(log().right(800)));
        QCOMPARE(log().count("ENCRYPT Finish: OK!!!"), finished);
        QVERIFY(!QFile::exists(path("nodata_QMX3812.hexe")));
        QVERIFY(w->lastAppHexePath.isEmpty());
    }

    void missingKeySettingRefuses()
    {
        // Leaves out the image keys but keeps the variant and IV block settings, so the refusal
        // must name a key of the image group. The complete file is written back at the end.
        writeKeys(false);
        QCOMPARE(encryptWithTypedIv("app.hex"), RW_FAILURE);
        QVERIFY(log().contains("image/hex_key_text"));
        writeKeys(true);
    }
};

// The window needs widgets, so this main creates a QApplication.
QTEST_MAIN(TestCryptoWindow)
#include "test_crypto_window.moc"
