// The window's HEX slots through the form: summaries into hexPackList and hexParser,
// .ihex inputs, the block forms' names and their failures. Console mode, so messages
// go to standard output instead of modal boxes.
#include <QtTest>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "app/velmora.h"
#include "image/intelhex.h"
#include "tests/windowfixture.h"

// Drives one window, opened once for the whole run, and checks both the text its HEX slots return
// and the state they leave in hexPackList. QtTest runs the slots in declaration order, and they
// share the window, its line edits and the fixture's files. app.hex is written before the first
// test, while bad.hex comes from refusedFileEmptiesTheList and is used again by the last two
// tests. Moving or renaming a test can therefore break a later one.
class TestHexWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
    // Writes the boot-sized part first and the larger part second, an order that lets later tests
    // tell file order from main-program-first order. A failing QVERIFY here returns from this
    // helper only; the caller carries on.
    void writeImage(const QString &name)
    {
        const HexPackList parts{HexPackPtr::create(HexPack::fromBytes("1FFF1838", QByteArray(0x100, 'a'))),
                                HexPackPtr::create(HexPack::fromBytes("1FFF4000", QByteArray(0x2A10, 'b')))};
        QVERIFY(writeHexPackFile(path(name), parts));
    }

private slots:
    void initTestCase()
    {
        openWindow();
        chipVersionList = QStringList{"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                                      "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};
        writeImage("app.hex");
    }

    void cleanupTestCase() { closeWindow(); }

    void plainSummaryPutsMainProgramFirst()
    {
        // The base address picks the main program by its run address, so the file's second part
        // becomes NO.1 and takes the start address as its flash address.
        w->ui.baseAddrLineEdit->setText("1FFF4000");
        w->ui.startAddrLineEdit->setText("11005000");
        const QString text = w->GetHexPackList(path("app.hex"));
        QVERIFY2(text.contains("NO.1   Size: 02A10, Flash Address: 11005000, Run Address: 1FFF4000 \n"),
                 qPrintable(text));
        // The main part ends at 11005000 + 2A10 = 11007A10, yet the next part is expected at
        // 11008000: it starts on a later boundary, not directly behind.
        QVERIFY(text.contains("NO.2   Size: 00100, Flash Address: 11008000, Run Address: 1FFF1838 \n"));
        QCOMPARE(w->hexPackList.size(), 2);
        QCOMPARE(w->hexPackList[0]->getAddr(), QStringLiteral("1FFF4000"));

        // The empty path leaves the list alone.
        QCOMPARE(w->GetHexPackList(QString()), QStringLiteral("filePath is empty"));
        QCOMPARE(w->hexPackList.size(), 2);
    }

    void noMainProgramClearsTheList()
    {
        w->ui.hexParser->clear();
        // Lower case on purpose: the part's address is 1FFF4000, so this shows that the match is
        // case-sensitive and that the message repeats the text as typed.
        w->ui.baseAddrLineEdit->setText("1fff4000");
        const QString text = w->GetHexPackList(path("app.hex"));
        QVERIFY(text.endsWith("There is no main program. Base Address is 1fff4000"));
        QVERIFY(w->hexPackList.isEmpty());
        QCOMPARE(w->ui.hexParser->toPlainText(), text);
    }

    void refusedFileEmptiesTheList()
    {
        // The data record's bytes sum to 5E, so its checksum would have to be A2; FF makes the
        // reader refuse the file.
        writeFile("bad.hex", ":020000041FFFDC\n:0418380001020304FF\n:00000001FF\n");
        w->ui.baseAddrLineEdit->setText("1FFF1838");
        // Loads a good image first, so that the empty list checked below is the work of the
        // refused file and not left over.
        QCOMPARE(w->GetHexPackList(path("app.hex")).left(16), QStringLiteral("The HEX file has"));
        QCOMPARE(w->GetHexPackList(path("bad.hex")), QStringLiteral("hexPackList is empty"));
        QVERIFY(w->hexPackList.isEmpty());
        QCOMPARE(w->GetHexFlashPack(path("missing.hexf")), QStringLiteral("hexPackList is empty"));
    }

    void ihexIsConvertedFirst()
    {
        // Neither record has an address record before it, so 1838 and 4000 are bare offsets; the
        // conversion has to supply the upper half 1FFF for the base address to match.
        QByteArray ihex = hexRecord(0, 0x1838, QByteArray::fromHex("01020304"))
                          + hexRecord(0, 0x4000, QByteArray::fromHex("AABBCCDD")) + hexEndRecord();
        ihex.replace("\r\n", "\n");
        writeFile("conv.ihex", ihex);
        w->ui.baseAddrLineEdit->setText("1FFF4000");
        const QString text = w->GetHexPackList(path("conv.ihex"));
        QVERIFY2(text.contains("Run Address: 1FFF4000"), qPrintable(text));
        QVERIFY(!QFile::exists(path("conv.hex")));  // converted in memory, nothing beside it
        QCOMPARE(w->hexPackList.size(), 2);
        QCOMPARE(w->hexPackList[0]->getData(), QStringLiteral("AABBCCDD"));
    }

    void flashSummaryKeepsFileOrder()
    {
        // No main program is picked here: the parts stay as they lie in the file, so 1FFF4000 is
        // at index 1, where GetHexPackList would put it at index 0.
        const QString text = w->GetHexFlashPack(path("app.hex"));
        QVERIFY(text.startsWith("The HEX Flash file has 2 parts. Last modified: "));
        QVERIFY(text.contains("NO.1   Flash_Addr: 0x1FFF1838, Size: 00100 \n"));
        QCOMPARE(w->hexPackList[1]->getAddr(), QStringLiteral("1FFF4000"));
    }

    void conversionFailureGivesEmptyPath()
    {
        QVERIFY(w->changeIhexToHexFile(path("none.ihex")).isEmpty());
    }

    void blockFormsNamedAndWritten()
    {
        w->chipVersion = 4;
        const QString out = w->doGenerateHex16File(path("app.hex"));
        QCOMPARE(out, path("app_QMX3820.hex16"));
        const HexReadResult r = readHexFile(out);
        QVERIFY(r.ok());
        QCOMPARE(r.parts.size(), 2);  // 0x100 and 0x2A10 both fit one block
        QCOMPARE(w->doGenerateHex4File(path("app.hex")), path("app_QMX3856.hex4"));
        // The 0x100 part takes one 4 KB block and the 0x2A10 part three (0x1000, 0x1000, 0xA10),
        // each read back as a part of its own.
        QCOMPARE(readHexFile(path("app_QMX3856.hex4")).parts.size(), 1 + 3);
        QVERIFY(w->doGenerateHex16File(path("app.bin")).isEmpty());
        // An upper-case suffix names the same kind of image: the 16 KB copy is made.
        QVERIFY(QFile::copy(path("app.hex"), path("upper.HEX")));
        QCOMPARE(w->doGenerateHex16File(path("upper.HEX")), path("upper_QMX3820.hex16"));
        QCOMPARE(readHexFile(path("upper_QMX3820.hex16")).parts.size(), 2);
        // An unreadable image writes nothing and gives no path.
        QVERIFY(w->doGenerateHex16File(path("bad.hex")).isEmpty());
        QVERIFY(!QFile::exists(path("bad_QMX3820.hex16")));
    }

    void formSlotLogsOutcome()
    {
        w->chipVersion = 4;
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        w->GenerateHex16File();
        QVERIFY(logged("[Hex16 File Generation] Success: " + path("app_QMX3802.hex16") + " !!!"));
        QVERIFY(QFile::exists(path("app_QMX3802.hex16")));

        // Relies on the bad.hex left by refusedFileEmptiesTheList.
        w->ui.appHexFileLineEdit->setText(path("bad.hex"));
        w->GenerateHex4File();
        QVERIFY(logged("[Hex4 File Generation] Fail: "));
        QVERIFY(!logged("[Hex4 File Generation] Success"));
    }
};

// The window is made of widgets, so the test needs the full application object that this macro
// creates.
QTEST_MAIN(TestHexWindow)
#include "test_hex_window.moc"
