// The window's packed image slots through the form: the front phase, the run-address
// windows and chooser, the console merge's form filling, the HEX tab's boot-loader merge,
// the resource rows and row 1's images, the key phase's pack lines, the SEC_MIC boot
// table and the IV block.
#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>

#include "app/globals.h"
#include "app/velmora.h"
#include "image/intelhex.h"
#include "image/runaddrsel.h"
#include "../app/capturedconsole.h"
#include "flashrig.h"
#include "keysini.h"
#include "partfixture.h"
#include "srecreader.h"
#include "tests/settings/filesizelimit.h"
#include "tests/windowfixture.h"

namespace {
QString chosenBootLoader;
QString chooseBootLoader() { return chosenBootLoader; }

// CRC-16/ARC (reflected 0x8005, start 0), as the OTA headers carry it.
quint16 crc16Arc(const QByteArray &bytes)
{
    quint16 crc = 0;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

}  // namespace

class TestPackedWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
    // A fresh keys.ini with the block key and the CCM variant, and `more` besides; no IV
    // walk settings.
    void writeKeysIni(const QMap<QString, QString> &more = {}) { writeTestKeysIni(path("keys.ini"), more); }
    // The HEX Merge page as a build reads it: the chip, "No OTA", the key type, the
    // application and resource row 1 (its type first: "--" empties its fields).
    void fillMergePage(int chip, int keyType, const QString &app, const QString &rowType = QStringLiteral("--"),
                       const QString &rowFile = QString(), const QString &rowAddr = QString())
    {
        w->chipVersion = chip;
        w->ui.BankBox->setCurrentText("No OTA");
        w->ui.encKeyTypeCombBox->setCurrentIndex(keyType);
        w->ui.appHexFileLineEdit->setText(path(app));
        w->ui.hexTypeBox_4->setCurrentText(rowType);
        w->ui.hexFileLineEdit_4->setText(rowFile.isEmpty() ? QString() : path(rowFile));
        w->ui.startAddrLineEdit_4->setText(rowAddr);
    }
    // What the other cases start from.
    void resetMergePage() { fillMergePage(0, 2, QStringLiteral("app.hex")); }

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
        QTest::addColumn<QByteArray>("image");  // img.hexf as the merge finds it
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("said");
        const QByteArray image = ":020000040000FA\r\n:04001000AABBCCDDDE\r\n:00000001FF\r\n";
        QTest::newRow("merged") << 2 << "loader.hexf" << image << 0 << "[HEXF Merge] Success: ";
        QTest::newRow("option off") << 0 << "loader.hexf" << image << 1 << " Error:[HEXF Merge] Fail: ";
        QTest::newRow("no boot loader chosen") << 2 << "" << image << 1 << "Cannot open bootLoader files";
        // What the HEX reader refuses is no part of a merge file.
        QTest::newRow("empty boot loader") << 2 << "empty.hexf" << image << 1 << "empty.hexf holds no data";
        QTest::newRow("boot loader of an end record") << 2 << "end.hexf" << image << 1 << "end.hexf holds no data";
        QTest::newRow("boot loader not HEX") << 2 << "text.hexf" << image << 1 << "text.hexf line 1: not an Intel-HEX";
        QTest::newRow("image emptied since it was loaded") << 2 << "loader.hexf" << QByteArray() << 1
                                                           << "img.hexf holds no data";
    }

    void hexTabMerge()
    {
        QFETCH(int, setting);
        QFETCH(QString, loader);
        QFETCH(QByteArray, image);
        QFETCH(int, result);
        QFETCH(QString, said);
        writeFile("img.hexf", image);
        writeFile("loader.hexf", ":0400000001020304F2\r\n:00000001FF");  // no final line end
        writeFile("empty.hexf", QByteArray());
        writeFile("end.hexf", ":00000001FF\r\n");
        writeFile("text.hexf", "boot loader v2\r\n");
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
            QCOMPARE(merged.readAll(), QByteArray(":0400000001020304F2\n:00000001FF\n:020000040000FA\n"
                                                  ":04001000AABBCCDDDE\n:00000001FF\n"));
        }
        if (loader.isEmpty())  // a failed choice switches the merge off
            QVERIFY(!QSettings(kConfigFileName, QSettings::IniFormat).contains("boot_loader"));
    }

    // The disk fills up while the merge file is written: the earlier merge file stays
    // whole, and the failure is the result.
    void hexTabMergeOnAFullDisk()
    {
        QByteArray image = ":020000040000FA\r\n";
        for (quint16 offset = 0; offset < 300 * 16; offset += 16)
            image += hexRecord(0, offset, QByteArray::fromHex("000102030405060708090A0B0C0D0E0F"));
        image += hexEndRecord();
        writeFile("big.hexf", image);
        writeFile("loader.hexf", ":0400000001020304F2\r\n:00000001FF\r\n");
        writeFile("big_merge.hexf", "earlier merge\n");
        QSettings(kConfigFileName, QSettings::IniFormat).setValue("boot_loader", 2);
        w->hexPackList = {part(0x11002000, "x")};
        w->ui.hexFileLineEdit->setText(path("big.hexf"));
        chosenBootLoader = path("loader.hexf");
        CapturedConsole console;
        int r = 0;
        {
            FileSizeLimit limit(4096);
            r = w->HexfMergeInfo();
        }
        QCOMPARE(r, 1);
        QVERIFY2(console.text().contains(" Error:Cannot write"), console.text().constData());
        QFile merged(path("big_merge.hexf"));
        QVERIFY(merged.open(QIODevice::ReadOnly));
        QCOMPARE(merged.readAll(), QByteArray("earlier merge\n"));
        QSettings(kConfigFileName, QSettings::IniFormat).remove("boot_loader");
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
        writeKeysIni(kIvWalk);
        FlashRig rig;
        QVERIFY(rig.startOn(w->serialPort, model, 115200));
        rig.sim.setFlash(0, QByteArray(0x30000, '\0'));
        const QByteArray xip = testPattern(0x300, 5);
        writeFile("xip.bin", xip);
        QFile::remove(path(built));
        QFile::remove(path(QString(built).replace("xip_", "app_")));
        fillMergePage(model, keyType, "app.hex", "XIP", "xip.bin", "11020000");
        w->ui.flashTabWidget->setCurrentIndex(2);
        w->ui.timeoutLineEdit->setText("4000");
        w->ui.eraTypeComboBox->setCurrentIndex(1);
        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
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

    // The front phase fills FLA_ADDR (both fields) and RUN_ADDR by the chip and ticks LW
    // and OTP for some families, whatever they held; an application that is not there
    // then stops the build with "Invalid hex input files".
    void frontPhase_data()
    {
        QTest::addColumn<int>("chip");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("otp");
        QTest::addColumn<QString>("fla");
        QTest::addColumn<QString>("run");
        QTest::addColumn<bool>("lw");
        QTest::addColumn<bool>("otpAfter");
        QTest::newRow("3802") << 0 << "No OTA" << false << "9000" << "1FFF4000" << false << false;
        QTest::newRow("3812") << 1 << "Single Has FCT" << false << "9000" << "1FFF4800" << false << false;
        QTest::newRow("3820 OTA") << 2 << "Dual No FCT" << false << "3000" << "1FFF4800" << false << false;
        QTest::newRow("3860 no OTA") << 6 << "No OTA" << false << "11000" << "1FFF4800" << false << false;
        QTest::newRow("3856 OTP") << 4 << "No OTA" << true << "1fff8100" << "1FFF4800" << false << true;
        QTest::newRow("3856 flash") << 4 << "No OTA" << false << "11005000" << "1FFF4800" << false << false;
        QTest::newRow("3833 ticks both") << 7 << "No OTA" << false << "1fff8100" << "1FFF4800" << true << true;
        QTest::newRow("3836 OTP") << 8 << "No OTA" << true << "00020100" << "1FFF4800" << true << true;
        QTest::newRow("3810 flash") << 10 << "No OTA" << false << "11005000" << "1FFF4800" << true << false;
    }

    void frontPhase()
    {
        QFETCH(int, chip);
        QFETCH(QString, layout);
        QFETCH(bool, otp);
        QFETCH(QString, fla);
        QFETCH(QString, run);
        QFETCH(bool, lw);
        QFETCH(bool, otpAfter);
        w->chipVersion = chip;
        w->ui.BankBox->setCurrentText(layout);
        w->ui.otpSelCheckBox->setChecked(otp);
        w->ui.lowWriteCheckBox->setChecked(false);
        w->ui.startAddrLineEdit->setText("1234");
        w->ui.multiFwAddrLine->setText("5678");
        w->ui.baseAddrLineEdit->setText("1FFF0000");
        w->ui.appHexFileLineEdit->setText(path("missing.hex"));
        CapturedConsole console;
        QCOMPARE(w->doGenerateHexfMergeFile(), 1);
        QVERIFY2(console.text().contains("Invalid hex input files"), console.text().constData());
        QCOMPARE(w->ui.startAddrLineEdit->text(), fla);
        QCOMPARE(w->ui.multiFwAddrLine->text(), fla);
        QCOMPARE(w->ui.baseAddrLineEdit->text(), run);
        QCOMPARE(w->ui.lowWriteCheckBox->isChecked(), lw);
        QCOMPARE(w->ui.otpSelCheckBox->isChecked(), otpAfter);
        w->ui.otpSelCheckBox->setChecked(false);
        w->ui.lowWriteCheckBox->setChecked(false);
        w->ui.BankBox->setCurrentText("No OTA");
        w->chipVersion = 0;
    }

    // A chip that does not answer its revision query with the port open stops the merge
    // build before any field is touched.
    void chipCheckFailsWithThePortOpen()
    {
        FlashRig rig;
        QVERIFY(rig.startOn(w->serialPort, 2, 115200));
        const std::unique_ptr<QSerialPort, void (*)(QSerialPort *)> closer(&w->serialPort,
                                                                            [](QSerialPort *p) { p->close(); });
        rig.sim.injectFault("rdrev+", SimChip::Fault::Silence);  // "#ER" would name the QMX3802
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        w->ui.startAddrLineEdit->setText("1234");
        CapturedConsole console;
        QCOMPARE(w->doGenerateHexfMergeFile(), 1);
        QVERIFY2(console.text().contains("chip not in cmd mode!"), console.text().constData());
        QCOMPARE(w->ui.startAddrLineEdit->text(), QStringLiteral("1234"));
    }

    // The run-address windows count both of their bounds; a part in the OTP windows
    // ticks the OTP box.
    void partWindows_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<bool>("ram");
        QTest::addColumn<bool>("flash");
        QTest::addColumn<bool>("otp");  // the box after the flash query
        QTest::newRow("below RAM") << 0x1FFF7FFFu << false << false << false;
        QTest::newRow("RAM first") << 0x1FFF8000u << true << false << false;
        QTest::newRow("RAM last") << 0x1FFFBFFFu << true << false << false;
        QTest::newRow("above RAM") << 0x1FFFC000u << false << false << false;
        QTest::newRow("below OTP") << 0x1FFFFu << false << false << false;
        QTest::newRow("OTP first") << 0x20000u << false << true << true;
        QTest::newRow("OTP last") << 0x21FFFu << false << true << true;
        QTest::newRow("above OTP") << 0x22000u << false << false << false;
        QTest::newRow("below flash") << 0x3FFFFu << false << false << false;
        QTest::newRow("flash first") << 0x40000u << false << true << false;
        QTest::newRow("flash last") << 0xBFFFFu << false << true << false;
        QTest::newRow("above flash") << 0xC0000u << false << false << false;
    }

    void partWindows()
    {
        QFETCH(quint32, address);
        QFETCH(bool, ram);
        QFETCH(bool, flash);
        QFETCH(bool, otp);
        QVERIFY(writeHexPackFile(path("edge.hex"), {part(address, "x")}));
        w->ui.otpSelCheckBox->setChecked(false);
        QCOMPARE(w->HasPartInRamWindow(path("edge.hex")), ram);
        QCOMPARE(w->ui.otpSelCheckBox->isChecked(), ram);
        w->ui.otpSelCheckBox->setChecked(false);
        QCOMPARE(w->HasPartInFlashWindow(path("edge.hex")), flash);
        QCOMPARE(w->ui.otpSelCheckBox->isChecked(), otp);
        w->ui.otpSelCheckBox->setChecked(false);
    }

    // A two-line pack for QMX3820 SEC_MIC builds, loaded with the given "Lines" text.
    void loadTwoLinePack(const QString &lines)
    {
        writeFile("two.sec.csv", "g_sec_key,g_ota_sec_key,iv\n"
                                 "FFF0-FFF0,FFF1-FFF1,0-0\n"
                                 "11111111111111111111111111111111,00112233445566778899aabbccddeeff,41424344454647484950515253\n"
                                 "22222222222222222222222222222222,00112233445566778899aabbccddeeff,41424344454647484950515253\n");
        w->chipVersion = 2;
        w->ui.BankBox->setCurrentText("No OTA");
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        w->ui.encKeyTypeCombBox->setCurrentIndex(3);
        w->ui.batchCfgLine->setText(path("two.sec.csv"));
        w->ui.cfgNumLine->setText(lines);
        w->GetFlashCfgPack();
        w->ui.bootEncKeyLineEdit->clear();
    }

    // A "Lines" text that names no line of the pack serves no line: not line 1, not on
    // the next build either.
    void refusedLineSelectionServesNoLine()
    {
        loadTwoLinePack("7");
        for (const QString &f : QDir(m_dir.path()).entryList({"app_QMX3820*"}))
            QFile::remove(path(f));
        for (int build = 0; build < 2; ++build) {
            CapturedConsole console;
            QCOMPARE(w->doGenerateHexfMergeFile(), 1);
            QVERIFY2(console.text().contains("The line selection \"7\" names no line"), console.text().constData());
            QVERIFY(w->ui.bootEncKeyLineEdit->text().isEmpty());
            QVERIFY(QDir(m_dir.path()).entryList({"app_QMX3820*"}).isEmpty());
        }
        // A selection used up: the next build stops and names it.
        loadTwoLinePack("2");
        QCOMPARE(w->doGenerateHexfMergeFile(), 0);
        QCOMPARE(w->ui.bootEncKeyLineEdit->text(), QStringLiteral("22222222222222222222222222222222"));
        CapturedConsole console;
        QCOMPARE(w->doGenerateHexfMergeFile(), 1);
        QVERIFY2(console.text().contains("no line left at the current position! (Lines \"2\")"), console.text().constData());
        w->ui.cfgNumLine->clear();
        w->chipVersion = 0;
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
    }

    // A build that fails after taking its keys (here the application lies over the
    // table) leaves the line for the next build: no chip goes without its keys.
    void failedBuildKeepsItsLine()
    {
        loadTwoLinePack(QString());
        w->ui.APPAddrLineEdit->setText("2000");
        for (int build = 0; build < 2; ++build) {
            CapturedConsole console;
            QCOMPARE(w->doGenerateHexfMergeFile(), 1);
            QCOMPARE(w->ui.bootEncKeyLineEdit->text(), QStringLiteral("11111111111111111111111111111111"));
        }
        QVERIFY(w->ui.csvParser->toPlainText().contains("Current line number: 1 "));
        w->ui.APPAddrLineEdit->clear();
        w->chipVersion = 0;
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
    }

    // Resource row 1 as OTA, OTAC or HEXO through the merge generator: a binary it names
    // must convert, or the update image would list the application of an older run.
    void firstRowImages_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("flaAddr");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("output");
        QTest::newRow("OTA") << "OTA" << "row.bin" << "11020000" << 0 << "row.ota.bin";
        QTest::newRow("OTAC") << "OTAC" << "row.bin" << "11020000" << 0 << "row.otac.bin";
        QTest::newRow("OTA, FLA_ADDR empty") << "OTA" << "row.bin" << "" << 1 << "";
        QTest::newRow("OTAC, FLA_ADDR not hex") << "OTAC" << "row.bin" << "11O2" << 1 << "";
        QTest::newRow("OTA, no binary") << "OTA" << "" << "" << 0 << "app.ota.bin";
        QTest::newRow("OTA, empty binary") << "OTA" << "empty.bin" << "11020000" << 1 << "";
        QTest::newRow("OTAC, empty binary") << "OTAC" << "empty.bin" << "11020000" << 1 << "";
        QTest::newRow("HEXO") << "HEXO" << "otp.hexo" << "" << 0 << "otp_merge.hexo";
    }

    void firstRowImages()
    {
        QFETCH(QString, type);
        QFETCH(QString, binary);
        QFETCH(QString, flaAddr);
        QFETCH(int, result);
        QFETCH(QString, output);
        writeFile("row.bin", testPattern(0x40, 3));
        writeFile("empty.bin", QByteArray());
        writeFile("otp.hexo", ":040010001122334442\r\n:00000001FF\r\n");
        for (const QString &f : QDir(m_dir.path()).entryList({"*.ota.bin", "*.otac.bin", "*_merge.hexo"}))
            QFile::remove(path(f));
        fillMergePage(2, 2, "app.hex", type, binary, flaAddr);  // the application as an earlier conversion left it
        CapturedConsole console;
        QCOMPARE(w->doGenerateHexfMergeFile(), result);
        const QByteArray out = console.text();
        const QStringList written = QDir(m_dir.path()).entryList({"*.ota.bin", "*.otac.bin", "*_merge.hexo"});
        QCOMPARE(written, output.isEmpty() ? QStringList() : QStringList{output});
        if (result == 0)
            QVERIFY2(!out.contains(" Error:"), out.constData());
        else
            QVERIFY2(out.contains(" Error:bin read failed!"), out.constData());
        resetMergePage();
    }

    // QMX3820 SEC_MIC in an OTA layout with the image-security flag given (as by the
    // console's "-F 1"): the boot encryption follows the SEC box, and the table must state
    // the flags of the boot bytes as written, with the box ticked and unticked.
    void secMicBootTableFollowsItsData_data()
    {
        QTest::addColumn<bool>("sec");
        QTest::newRow("SEC unticked") << false;
        QTest::newRow("SEC ticked") << true;
    }

    void secMicBootTableFollowsItsData()
    {
        QFETCH(bool, sec);
        {
            QSettings keys(path("keys.ini"), QSettings::IniFormat);
            keys.setValue("image/hex_key_text", "TestKeyText16chr");
            keys.setValue("ccm_variant/b0_flags", "0x3B");
            keys.setValue("ccm_variant/ctr_flags", "0x07");
            keys.setValue("ccm_variant/counter_step", "0x0101");
        }
        const QByteArray b0 = testPattern(0x48, 1), b1 = testPattern(0x20, 2), b2 = testPattern(0x30, 3);
        QVERIFY(writeHexPackFile(path("secboot.hex"), {part(0x1FFF0000, b0), part(0x1FFF1838, b1), part(0x1FFF4800, b2)}));
        loadTwoLinePack(QString());
        w->ui.BankBox->setCurrentText("Single Has FCT");
        w->ui.bootHexFileLineEdit->setText(path("secboot.hex"));
        w->ui.encKeyLineEdit->setEnabled(true);
        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
        w->ui.imgSecCheckBox->setChecked(sec);
        w->ui.authFlagCheckBox->setChecked(false);
        partFlagGiven = true;
        partFlag1 = true;
        partFlag0 = false;
        CapturedConsole console;
        const int r = w->doGenerateHexfMergeFile();
        partFlagGiven = partFlag1 = false;
        QVERIFY2(r == 0, console.text().constData());
        QString error;
        const QByteArray table = SrecReader::bytes(w->lastPackedImagePath, 0x11002000, 0x400, &error);
        const QByteArray data = SrecReader::bytes(w->lastPackedImagePath, 0x11005000, b0.size(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The first boot part's size word: bit 31 marks it encrypted.
        const QByteArray encryptedSize = QByteArray::fromHex("48000080");
        const QByteArray plainSize = QByteArray::fromHex("48000000");
        QCOMPARE(data == b0, !sec);
        QCOMPARE(table.contains(encryptedSize), sec);
        QCOMPARE(table.contains(plainSize), !sec);
        w->ui.imgSecCheckBox->setChecked(false);
        w->ui.BankBox->setCurrentText("No OTA");
        w->chipVersion = 0;
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
    }

    // The layout is read once as the build starts: a change the log lines let through
    // later does not give the generator and the section writers different layouts.
    void layoutReadOnceAtTheStart()
    {
        w->chipVersion = 2;
        w->ui.BankBox->setCurrentText("No OTA");
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        w->ui.APPAddrLineEdit->clear();
        QTimer::singleShot(0, w, [this] { w->ui.BankBox->setCurrentText("Single Has FCT"); });
        CapturedConsole console;
        QVERIFY2(w->doGenerateHexfMergeFile() == 0, console.text().constData());
        QCOMPARE(w->ui.BankBox->currentText(), QStringLiteral("Single Has FCT"));  // the change came
        QString error;
        const auto ranges = SrecReader::ranges(w->lastPackedImagePath, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // "No OTA" on the QMX3820: the application at FLA_ADDR 11000 in flash, not at 0x30000.
        QCOMPARE(SrecReader::bytes(w->lastPackedImagePath, 0x11011000, 0x40, &error), QByteArray(0x40, 'a'));
        for (const auto &r : ranges)
            QVERIFY2(r.first >= 0x11000000, qPrintable(QString::number(r.first, 16)));
        w->ui.BankBox->setCurrentText("No OTA");
        w->chipVersion = 0;
    }

    // ENC_IV on the QMX3802: without the IV block at 0x2300 the chip cannot decrypt the
    // image, so no image is reported built when keys.ini lacks the IV walk settings.
    void encIvWithoutIvBlockFails()
    {
        writeKeysIni();
        for (const QString &f : QDir(m_dir.path()).entryList({"app_QMX3802*"}))
            QFile::remove(path(f));
        w->chipVersion = 0;
        CapturedConsole console;
        QCOMPARE(w->GenerateHexfFromOptions(4, QString(), path("app.hex"), {}, {}, 2, "0123456789abc"), RW_FAILURE);
        QVERIFY2(console.text().contains("No IV block"), console.text().constData());
        QVERIFY(QDir(m_dir.path()).entryList({"app_QMX3802_*"}).isEmpty());
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
    }

    // A project holds settings, not keys: saved after a SEC_MIC build it leaves out the
    // IV the build took from the pack, and loaded again it lets the next build take the
    // IV from the pack. An IV the user typed is saved as typed.
    void projectKeepsNoPackIv()
    {
        writeKeysIni({{"image/aad_sec_mic", "0x5A"}});
        QVERIFY(QDir().mkpath(path("config")));
        loadTwoLinePack(QString());
        w->ui.encKeyLineEdit->clear();
        CapturedConsole console;
        QVERIFY2(w->doGenerateHexfMergeFile() == 0, console.text().constData());
        const QString packIv = w->ui.encKeyLineEdit->text();  // the characters of the pack's iv 4142...
        QVERIFY2(packIv.contains("ABCDEFGHI"), qPrintable(packIv));

        w->ui.stackedWidget->setCurrentIndex(0);
        w->ui.configComboBox->addItem("keyless");
        w->ui.configComboBox->setCurrentText("keyless");
        w->SaveConfig();
        const QByteArray saved = readFile("config/keyless.ini");
        QVERIFY2(saved.contains("EncKeyType=3"), saved.constData());
        QVERIFY2(!saved.contains("ABCDEFGHI") && !saved.contains("4142434445"), saved.constData());
        QCOMPARE(QSettings(path("config/keyless.ini"), QSettings::IniFormat).value("EncKeyIV").toString(), QString());

        // Loaded again, the project sets the page up; the build takes the IV from the pack.
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
        w->ui.encKeyLineEdit->clear();
        w->ReadConfig();
        QCOMPARE(w->ui.encKeyTypeCombBox->currentIndex(), 3);
        QCOMPARE(w->ui.batchCfgLine->text(), path("two.sec.csv"));
        QVERIFY2(w->doGenerateHexfMergeFile() == 0, console.text().constData());
        QCOMPARE(w->ui.encKeyLineEdit->text(), packIv);

        // The user's own IV is the user's setting.
        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
        w->replaceAsker = [] { return true; };
        w->SaveConfig();
        w->replaceAsker = nullptr;
        QCOMPARE(QSettings(path("config/keyless.ini"), QSettings::IniFormat).value("EncKeyIV").toString(),
                 QStringLiteral("MyOwnIv-12345"));
        w->ui.configComboBox->setCurrentText(QString());
        w->chipVersion = 0;
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
    }
    // Resource row 1's bin-to-HEX writes "<base>.hex" beside the row's file: never over a
    // file the build reads, and never from a file that is no binary. The build stops and
    // the file is as it was.
    void binaryRowReplacesNoInput_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("row");   // resource row 1's file
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("boot");
        QTest::addColumn<QString>("row2");  // resource row 2's file
        QTest::addColumn<QString>("kept");  // the user's file that must stay as it was
        QTest::addColumn<QString>("said");
        QTest::newRow("XIP row names the application")
            << "XIP" << "mine.hex" << "mine.hex" << "" << "" << "mine.hex" << "mine.hex is an Intel-HEX file, not a binary";
        QTest::newRow("OTA binary beside the application")
            << "OTA" << "mine.bin" << "mine.hex" << "" << "" << "mine.hex" << "mine.hex, an input of the build";
        QTest::newRow("OTAC binary beside the boot loader")
            << "OTAC" << "boot.bin" << "app.hex" << "boot.hex" << "" << "boot.hex" << "boot.hex, an input of the build";
        QTest::newRow("XIP binary beside resource row 2")
            << "XIP" << "res2.bin" << "app.hex" << "" << "res2.hex" << "res2.hex" << "res2.hex, an input of the build";
        QTest::newRow("Intel-HEX text named .bin")
            << "XIP" << "text.bin" << "app.hex" << "" << "" << "text.bin" << "text.bin is an Intel-HEX file, not a binary";
    }

    void binaryRowReplacesNoInput()
    {
        QFETCH(QString, type);
        QFETCH(QString, row);
        QFETCH(QString, app);
        QFETCH(QString, boot);
        QFETCH(QString, row2);
        QFETCH(QString, kept);
        QFETCH(QString, said);
        QVERIFY(writeHexPackFile(path("mine.hex"), {part(0x11020000, testPattern(0x40, 8))}));
        QVERIFY(writeHexPackFile(path("boot.hex"), {part(0x1FFF0000, testPattern(0x20, 9))}));
        QVERIFY(writeHexPackFile(path("res2.hex"), {part(0x11040000, testPattern(0x10, 10))}));
        QFile::copy(path("mine.hex"), path("text.bin"));
        for (const char *bin : {"mine.bin", "boot.bin", "res2.bin"})
            writeFile(bin, testPattern(0x30, 11));
        QFile::remove(path("text.hex"));
        const QByteArray before = readFile(kept);
        fillMergePage(2, 2, app, type, row, "11020000");
        w->ui.bootHexFileLineEdit->setText(boot.isEmpty() ? QString() : path(boot));
        w->ui.hexTypeBox_9->setCurrentText("RES");
        w->ui.hexFileLineEdit_9->setText(row2.isEmpty() ? QString() : path(row2));
        CapturedConsole console;
        QCOMPARE(w->doGenerateHexfMergeFile(), 1);
        const QByteArray out = console.text();
        QVERIFY2(out.contains(said.toUtf8()) && out.contains(" Error:bin read failed!"), out.constData());
        QCOMPARE(readFile(kept), before);
        QVERIFY(!QFile::exists(path("text.hex")));
        QCOMPARE(w->ui.appHexFileLineEdit->text(), path(app));
        w->ui.hexTypeBox_9->setCurrentText("--");
        w->ui.bootHexFileLineEdit->clear();
        resetMergePage();
    }

    // A build again after a conversion: the application field names the HEX file the first
    // build wrote, and the second conversion replaces it with the binary as it is now.
    void conversionReplacesItsOwnEarlierHex()
    {
        writeFile("fw.bin", testPattern(0x40, 12));
        QFile::remove(path("fw.hex"));
        fillMergePage(2, 2, "app.hex", "XIP", "fw.bin", "11020000");
        for (int build = 0; build < 2; ++build) {
            const QByteArray bin = testPattern(0x40, 13 + build);
            writeFile("fw.bin", bin);
            CapturedConsole console;
            QVERIFY2(w->doGenerateHexfMergeFile() == 0, console.text().constData());
            QCOMPARE(w->ui.appHexFileLineEdit->text(), path("fw.hex"));
            const HexReadResult hex = readHexFile(path("fw.hex"));
            QVERIFY(hex.ok() && hex.parts.size() == 1);
            QCOMPARE(hex.parts.first()->bytes(), bin);
        }
        resetMergePage();
    }

    // An application that holds no data builds no image: tables and an end record alone
    // once came out as a 51-byte ".hexf" or a 13-byte ".hexo", reported built.
    void emptyApplicationBuildsNoImage_data()
    {
        QTest::addColumn<int>("chip");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0-byte file, QMX3802") << 0 << QByteArray();
        QTest::newRow("end record alone, QMX3830") << 5 << QByteArray(":00000001FF\r\n");
        QTest::newRow("address record and end record, QMX3833") << 7 << QByteArray(":020000041FFFDC\r\n:00000001FF\r\n");
    }

    void emptyApplicationBuildsNoImage()
    {
        QFETCH(int, chip);
        QFETCH(QByteArray, text);
        writeFile("none.hex", text);
        for (const QString &f : QDir(m_dir.path()).entryList({"none_*"}))
            QFile::remove(path(f));
        fillMergePage(chip, 2, "none.hex");
        CapturedConsole console;
        QCOMPARE(w->GenerateHexfFile(), RW_FAILURE);
        const QByteArray out = console.text();
        QVERIFY2(out.contains(" Error:The application image " + path("none.hex").toUtf8() + " holds no data"),
                 out.constData());
        QVERIFY2(!out.contains("lies in no address window"), out.constData());
        QVERIFY(QDir(m_dir.path()).entryList({"none_*"}).isEmpty());
        resetMergePage();
    }

    // APP_ADDR places the QMX3820's application: a text that is no 32-bit hex number was
    // read as 0 and put the application at 0x11000000.
    void appAddressNotHexRefused_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("appAddr");
        QTest::newRow("not hex") << "No OTA" << "zz";
        QTest::newRow("above 32 bits") << "No OTA" << "123456789";
        QTest::newRow("blanks") << "No OTA" << "  ";
        QTest::newRow("SLB OTA, not hex") << "SLB OTA" << "zz";
        QTest::newRow("SLB OTA, above 32 bits") << "SLB OTA" << "123456789";
    }

    void appAddressNotHexRefused()
    {
        QFETCH(QString, layout);
        QFETCH(QString, appAddr);
        for (const QString &f : QDir(m_dir.path()).entryList({"app_QMX3820*"}))
            QFile::remove(path(f));
        fillMergePage(2, 2, "app.hex");
        w->ui.BankBox->setCurrentText(layout);
        QFile::remove(path("boot.hex"));
        QVERIFY(QFile::copy(path("app.hex"), path("boot.hex")));
        w->ui.bootHexFileLineEdit->setText(path("boot.hex"));
        w->ui.APPAddrLineEdit->setText(appAddr);
        CapturedConsole console;
        QCOMPARE(w->doGenerateHexfMergeFile(), 1);
        QVERIFY2(console.text().contains("APP_ADDR \"" + appAddr.toUtf8() + "\" is not a 32-bit hex address"),
                 console.text().constData());
        QVERIFY(QDir(m_dir.path()).entryList({"app_QMX3820*.hexf", "app_QMX3820*.hexo"}).isEmpty());
        w->ui.APPAddrLineEdit->clear();
        w->ui.bootHexFileLineEdit->clear();
        resetMergePage();
    }

    // An OTA image of a named binary: its header lists the parts the key type makes
    // (encrypted with ENC_IV), so its data area must hold those bytes, not the plain
    // binary; each entry's CRC-16/ARC matches the bytes at its offset.
    void otaImageHoldsWhatItsHeaderLists_data()
    {
        QTest::addColumn<int>("keyType");
        QTest::newRow("no encryption") << 2;
        QTest::newRow("ENC_IV") << 0;
    }

    void otaImageHoldsWhatItsHeaderLists()
    {
        QFETCH(int, keyType);
        writeKeysIni(kIvWalk);
        const QByteArray bin = testPattern(0x80, 14);
        writeFile("upd.bin", bin);
        QFile::remove(path("upd.ota.bin"));
        fillMergePage(0, keyType, "app.hex", "OTA", "upd.bin", "11020000");
        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
        CapturedConsole console;
        QVERIFY2(w->doGenerateHexfMergeFile() == 0, console.text().constData());
        const QByteArray image = readFile("upd.ota.bin");
        auto word = [&image](int at) { return qFromLittleEndian<quint32>(image.constData() + at); };
        const int parts = int(word(4)) - 1;
        QVERIFY(parts >= 1);
        QByteArray data;
        for (int i = 0; i < parts; ++i) {
            const int at = 32 + 16 * i;
            const QByteArray bytes = image.mid(4096 + int(word(at)), int(word(at + 8)));
            QCOMPARE(quint32(crc16Arc(bytes)), word(at + 12));
            data += bytes;
        }
        QCOMPARE(data == bin, keyType == 2);
        resetMergePage();
    }

    // The "_merge" file of a build joins the boot loader the user chose: one the HEX
    // reader refuses, or one of no data, is no boot loader; the build says so, writes no
    // merge file and leaves the earlier image of its name as it was.
    void bootLoaderMergeRefuses_data()
    {
        QTest::addColumn<QByteArray>("loader");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty") << QByteArray() << "bl.hexf holds no data";
        QTest::newRow("end record alone") << QByteArray(":00000001FF\r\n") << "bl.hexf holds no data";
        QTest::newRow("not HEX") << QByteArray("boot loader\r\n") << "bl.hexf line 1: not an Intel-HEX record";
        QTest::newRow("cut short") << QByteArray(":0400000001020304F2\r\n") << "bl.hexf line 1: the file ends without";
    }

    void bootLoaderMergeRefuses()
    {
        QFETCH(QByteArray, loader);
        QFETCH(QString, said);
        writeFile("bl.hexf", loader);
        for (const QString &f : QDir(m_dir.path()).entryList({"app_QMX3802*"}))
            QFile::remove(path(f));
        const QByteArray earlier = ":0400000001020304F2\r\n:00000001FF\r\n";
        writeFile("app_QMX3802.hexf", earlier);
        QSettings(kConfigFileName, QSettings::IniFormat).setValue("boot_loader", 2);
        chosenBootLoader = path("bl.hexf");
        resetMergePage();
        CapturedConsole console;
        const int r = w->doGenerateHexfMergeFile();
        QSettings(kConfigFileName, QSettings::IniFormat).remove("boot_loader");
        const QByteArray out = console.text();
        QCOMPARE(r, 1);
        QVERIFY2(out.contains(said.toUtf8()), out.constData());
        QVERIFY2(!out.contains("Success"), out.constData());
        QVERIFY(!QFile::exists(path("app_QMX3802_merge.hexf")));
        QCOMPARE(QDir(m_dir.path()).entryList({"app_QMX3802*"}), QStringList{"app_QMX3802.hexf"});
        QFile kept(path("app_QMX3802.hexf"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), earlier);
    }

    // Resource row 1 "HEXO": both inputs through the HEX reader; the joined file never
    // lacks the application's data and end record.
    void hexoJoinRefuses_data()
    {
        QTest::addColumn<QByteArray>("hexo");
        QTest::addColumn<QByteArray>("app");
        QTest::addColumn<QString>("said");
        const QByteArray hexo = ":040010001122334442\r\n:00000001FF\r\n";
        QTest::newRow("empty application") << hexo << QByteArray() << "joinapp.hex holds no data";
        QTest::newRow("application of an end record") << hexo << QByteArray(":00000001FF\r\n")
                                                      << "joinapp.hex holds no data";
        QTest::newRow("application not HEX") << hexo << QByteArray("int main() {}\n")
                                             << "joinapp.hex line 1: not an Intel-HEX record";
        QTest::newRow("application cut short") << hexo << QByteArray(":0400000001020304F2\r\n")
                                               << "joinapp.hex line 1: the file ends without";
        const QByteArray app = ":0400000001020304F2\r\n:00000001FF\r\n";
        QTest::newRow("empty .hexo") << QByteArray() << app << "join.hexo holds no data";
        QTest::newRow(".hexo of an end record") << QByteArray(":00000001FF\r\n") << app << "join.hexo holds no data";
        QTest::newRow(".hexo not HEX") << QByteArray("otp image\r\n") << QByteArray(":0400000001020304F2\r\n:00000001FF\r\n")
                                       << "join.hexo line 1: not an Intel-HEX record";
    }

    void hexoJoinRefuses()
    {
        QFETCH(QByteArray, hexo);
        QFETCH(QByteArray, app);
        QFETCH(QString, said);
        writeFile("join.hexo", hexo);
        writeFile("joinapp.hex", app);
        QFile::remove(path("join_merge.hexo"));
        fillMergePage(2, 2, "joinapp.hex", "HEXO", "join.hexo");
        CapturedConsole console;
        QCOMPARE(w->doGenerateHexfMergeFile(), 1);
        const QByteArray out = console.text();
        QVERIFY2(out.contains(said.toUtf8()), out.constData());
        QVERIFY2(!out.contains("succeed!"), out.constData());
        QVERIFY(!QFile::exists(path("join_merge.hexo")));
        resetMergePage();
    }

};

QTEST_MAIN(TestPackedWindow)
#include "test_packed_window.moc"
