// The window's packed image slots through the form: the run-address chooser, the
// console merge's form filling, the HEX tab's boot-loader merge, the resource rows and
// the key phase's end of the pack.
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/velmora.h"
#include "image/intelhex.h"
#include "image/runaddrsel.h"
#include "../app/capturedconsole.h"
#include "flashrig.h"
#include "partfixture.h"
#include "tests/windowfixture.h"

namespace {
QString chosenBootLoader;
QString chooseBootLoader() { return chosenBootLoader; }

}  // namespace

class TestPackedWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        openWindow();
        w->bootLoaderChooser = chooseBootLoader;
        QVERIFY(writeHexPackFile(path("app.hex"), {part(0x1FFF4000, QByteArray(0x40, 'a'))}));
    }

    void cleanupTestCase() { closeWindow(); }

    void chooserNeedsAChoice()
    {
        QPointer<runaddrsel> first = new runaddrsel;
        QSignalSpy chosen(first.data(), SIGNAL(senddata(QString)));
        QSignalSpy closed(first.data(), SIGNAL(closeDialog(bool)));
        QVERIFY(!first->ui.okButton->isEnabled());
        first->ui.startFromFlash->click();
        QVERIFY(first->ui.okButton->isEnabled());
        QVERIFY(!first->ui.startFromOTP->isEnabled());
        first->ui.startFromFlash->click();  // unticked again: nothing chosen
        QVERIFY(!first->ui.okButton->isEnabled());
        QVERIFY(first->ui.startFromOTP->isEnabled());

        // One panel at a time: a new one closes the old.
        QPointer<runaddrsel> second = new runaddrsel;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QCOMPARE(runaddrsel::current(), second.data());
        QSignalSpy chosen2(second.data(), SIGNAL(senddata(QString)));
        QSignalSpy closed2(second.data(), SIGNAL(closeDialog(bool)));
        second->ui.startFromOTP->click();
        second->ui.okButton->click();
        QCOMPARE(chosen2.size(), 1);
        QCOMPARE(chosen2.first().first().toString(), QStringLiteral("OTP"));
        QCOMPARE(closed2.size(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(second.isNull());  // deleted on close
        QVERIFY(!runaddrsel::current());
    }

    void consoleNeverOpensTheChooser()
    {
        // QMX3835, parts that tell nothing about where the image runs: the window would
        // ask; the console builds with the OTP box as it stands (flash).
        w->chipVersion = 9;
        QVERIFY(writeHexPackFile(path("ram.hex"), {part(0x1FFF0000, QByteArray(0x10, 'r'))}));
        w->ui.BankBox->setCurrentText("No OTA");
        w->ui.appHexFileLineEdit->setText(path("ram.hex"));
        w->ShowRunAddressFrame();
        QVERIFY(!runaddrsel::current());
        QVERIFY(logged("[HEXF Generation]::"));
        w->chipVersion = 0;
    }

    void consoleMergeFillsTheForm()
    {
        w->chipVersion = 0;
        w->ui.otpSelCheckBox->setChecked(true);
        const QStringList bins{"r1.bin", "r2.bin", "r3.bin", "r4.bin", "r5.bin", "r6.bin"};
        const QStringList addrs{"1", "2", "3", "4", "5", "6"};
        // The resources do not exist: the build fails, after the form was filled.
        const int r = w->GenerateHexfFromOptions(4, QString(), path("app.hex"), bins, addrs, 2, "ABC0000000000");
        QCOMPARE(r, 1);
        QCOMPARE(w->ui.BankBox->currentText(), QStringLiteral("No OTA"));
        QCOMPARE(w->ui.encKeyTypeCombBox->currentText(), QStringLiteral("ENC_IV"));
        QCOMPARE(w->ui.encKeyLineEdit->text(), QStringLiteral("ABC0000000000"));
        QCOMPARE(w->ui.hexFileLineEdit_12->text(), QStringLiteral("r5.bin"));
        QCOMPARE(w->ui.startAddrLineEdit_12->text(), QStringLiteral("5"));
        QCOMPARE(w->ui.hexTypeBox_9->currentText(), QStringLiteral("RES"));
        QVERIFY(!w->ui.otpSelCheckBox->isChecked());
        QVERIFY(logged("[HEXF Generation]::ERROR !!!"));

        // Without resources and encryption the image is built under its CRC-stamped name.
        for (QLineEdit *f : {w->ui.hexFileLineEdit_4, w->ui.hexFileLineEdit_9, w->ui.hexFileLineEdit_10,
                             w->ui.hexFileLineEdit_11, w->ui.hexFileLineEdit_12})
            f->clear();
        QCOMPARE(w->GenerateHexfFromOptions(4, QString(), path("app.hex"), {}, {}, 0, QString()), 0);
        QVERIFY(w->lastPackedImagePath.startsWith(path("app_QMX3802_")));
        QVERIFY(QFileInfo(w->lastPackedImagePath).size() > 0);
        QVERIFY(logged("[HEXF Generation]::DONE !!!"));
    }

    void resourceRowsFollowTheirType()
    {
        w->ui.hexFileLineEdit_10->setText("x.bin");
        w->ui.startAddrLineEdit_10->setText("100");
        w->ui.hexTypeBox_10->setCurrentText("--");
        QVERIFY(w->ui.hexFileLineEdit_10->text().isEmpty());
        QVERIFY(!w->ui.startAddrLineEdit_10->isEnabled());
        w->ui.hexTypeBox_10->setCurrentText("RES");
        QVERIFY(w->ui.startAddrLineEdit_10->isEnabled());
        QVERIFY(w->ui.startAddrLineEdit_10->text().isEmpty());
    }

    void hexTabMerge_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("loader");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("said");
        QTest::newRow("merged") << 2 << "loader.hexf" << 0 << "[HEXF Merge] Success: ";
        QTest::newRow("option off") << 0 << "loader.hexf" << 1 << " Error:[HEXF Merge] Fail: ";
        QTest::newRow("no boot loader chosen") << 2 << "" << 1 << "Cannot open bootLoader files";
    }

    void hexTabMerge()
    {
        QFETCH(int, setting);
        QFETCH(QString, loader);
        QFETCH(int, result);
        QFETCH(QString, said);
        writeFile("img.hexf", ":020000040000FA\r\n:00000001FF\r\n");
        writeFile("loader.hexf", ":0400000001020304F2\r\n:00000001FF");  // no final line end
        QFile::remove(path("img_merge.hexf"));
        QSettings(kConfigFileName, QSettings::IniFormat).setValue("boot_loader", setting);
        w->hexPackList = {part(0x11002000, "x")};
        w->ui.hexFileLineEdit->setText(path("img.hexf"));
        chosenBootLoader = loader.isEmpty() ? QString() : path(loader);
        CapturedConsole console;
        QCOMPARE(w->HexfMergeInfo(), result);
        QVERIFY2(console.text().contains(said.toUtf8()), console.text().constData());
        QFile merged(path("img_merge.hexf"));
        QCOMPARE(merged.exists(), result == 0);
        if (result == 0) {
            QVERIFY(merged.open(QIODevice::ReadOnly));
            QCOMPARE(merged.readAll(), QByteArray(":0400000001020304F2\n:00000001FF\n:020000040000FA\n:00000001FF\n"));
        }
        if (loader.isEmpty())  // a failed choice switches the merge off
            QVERIFY(!QSettings(kConfigFileName, QSettings::IniFormat).contains("boot_loader"));
    }

    // The HEX Merge page's write with an XIP binary in resource row 1: the build turns
    // the binary into the application and names the image after it; the write sends
    // that image (not one named after the application field as it was before). With
    // encryption the build encrypts the application inside the write's reply wait,
    // which must survive it for the erase and write replies to be collected.
    void mergeWriteSendsTheImageItBuilt_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("keyType");
        QTest::addColumn<QString>("built");
        QTest::newRow("plain") << 2 << 2 << "xip_QMX3820.hexf";
        QTest::newRow("encrypted") << 0 << 0 << "xip_QMX3802.hexf";
    }

    void mergeWriteSendsTheImageItBuilt()
    {
        QFETCH(int, model);
        QFETCH(int, keyType);
        QFETCH(QString, built);
        {
            QSettings keys(path("keys.ini"), QSettings::IniFormat);
            keys.setValue("image/hex_key_text", "TestKeyText16chr");
            keys.setValue("ccm_variant/b0_flags", "0x3B");
            keys.setValue("ccm_variant/ctr_flags", "0x07");
            keys.setValue("ccm_variant/counter_step", "0x0101");
            keys.setValue("iv_block/lfsr_taps", "14,13");
            keys.setValue("iv_block/advance_bits", "0,3,5,8,11,14");
            keys.setValue("iv_block/chip_id_seed", "0x1234");
            keys.setValue("iv_block/random_seed_mask", "0x4001");
        }
        FlashRig rig;
        QVERIFY(rig.startOn(w->serialPort, model, 115200));
        rig.sim.setFlash(0, QByteArray(0x30000, '\0'));
        const QByteArray xip = testPattern(0x300, 5);
        writeFile("xip.bin", xip);
        QFile::remove(path(built));
        QFile::remove(path(QString(built).replace("xip_", "app_")));
        w->chipVersion = model;
        w->ui.flashTabWidget->setCurrentIndex(2);
        w->ui.timeoutLineEdit->setText("4000");
        w->ui.eraTypeComboBox->setCurrentIndex(1);
        w->ui.BankBox->setCurrentText("No OTA");
        w->ui.encKeyTypeCombBox->setCurrentIndex(keyType);
        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        w->ui.hexTypeBox_4->setCurrentText("XIP");
        w->ui.hexFileLineEdit_4->setText(path("xip.bin"));
        w->ui.startAddrLineEdit_4->setText("11020000");
        CapturedConsole console;
        const RW_STATUS status = w->AOP_FlashWriteAction();
        const QByteArray out = console.text();
        QVERIFY2(status == RW_SUCCESS, out.constData());
        QCOMPARE(w->ui.appHexFileLineEdit->text(), path("xip.hex"));
        QVERIFY2(QFileInfo(path(built)).size() > 0, out.constData());
        QVERIFY2(!out.contains(" Error:"), out.constData());
        // The chip holds every part of the built image (the binary encrypted or not).
        const HexPackList parts = readHexFile(path(built)).parts;
        QVERIFY(!parts.isEmpty());
        bool xipPlain = false;
        for (const HexPackPtr &p : parts) {
            const quint32 offset = p->addrValue() & 0x00FFFFFF;
            QCOMPARE(rig.sim.flash(offset, p->bytes().size()), p->bytes());
            xipPlain |= offset == 0x20000 && p->bytes() == xip;
        }
        QCOMPARE(xipPlain, keyType == 2);
        w->serialPort.close();
        w->ui.hexTypeBox_4->setCurrentText("--");
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
    }

    void secPackLinesRunOut()
    {
        // QMX3820, SEC_MIC: each merge build takes the next line of the pack; once the
        // pack is used up the build stops and says so instead of reading past its end.
        writeFile("one.sec.csv", "g_sec_key,g_ota_sec_key,iv\n"
                                 "FFF0-FFF0,FFF1-FFF1,0-0\n"
                                 "00112233445566778899aabbccddeeff,00112233445566778899aabbccddeeff,41424344454647484950515253\n");
        w->chipVersion = 2;
        w->ui.BankBox->setCurrentText("No OTA");
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        w->ui.encKeyTypeCombBox->setCurrentIndex(3);
        w->ui.batchCfgLine->setText(path("one.sec.csv"));
        w->ui.cfgNumLine->clear();
        w->GetFlashCfgPack();
        w->doGenerateHexfMergeFile();  // takes line 1 (what follows depends on keys.ini)
        QVERIFY(w->ui.bootEncKeyLineEdit->text() == QStringLiteral("00112233445566778899aabbccddeeff"));
        CapturedConsole console;
        QCOMPARE(w->doGenerateHexfMergeFile(), 1);
        QVERIFY2(console.text().contains("has no line left"), console.text().constData());
        w->chipVersion = 0;
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
    }
};

QTEST_MAIN(TestPackedWindow)
#include "test_packed_window.moc"
