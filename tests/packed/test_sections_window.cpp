// The window's section writer methods: the form snapshot, HEX files read for the writers,
// the HEX Merge input check, and the two QMX3830/3833 table queries against the simulated
// boot loader through the real serial port code.
#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include "app/velmora.h"
#include "image/intelhex.h"
#include "flashrig.h"
#include "tests/windowfixture.h"

namespace {

// Tests the window's section and table methods from the form and from a serial link. The form and
// HEX tests work on widgets and files alone. The table tests call connectSim, load register words
// or scripted replies, call one window method, compare its result with the reads the simulator
// logged, then call disconnectSim. All slots share one window, and QtTest runs them in declaration
// order, which matters because the first test leaves behind the app.hex that the second one needs.
constexpr quint32 kEntry0 = 0x1FFF8030;

// Register reads the test answers itself: digits as given, or silence.
QByteArray regReply(const QString &digits) { return ("\r\n=0x" + digits + "\r\n#OK>>:").toLatin1(); }

}  // namespace

// The rig lives only for the length of one simulator test, while the window is opened once and
// kept. A test therefore sets every form field and global it depends on instead of trusting what
// an earlier slot left.
class TestSectionsWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
    std::unique_ptr<FlashRig> rig;
    // Points into the object rig owns, so it is usable only between connectSim and disconnectSim.
    SimChip *sim = nullptr;

    // Counts the logged commands that contain "rdreg", so a test interested in one call has to
    // clear the log first.
    int regReads() const { return sim->commands().filter(QStringLiteral("rdreg")).size(); }
    void connectSim()
    {
        rig.reset(new FlashRig);
        sim = &rig->sim;
        QVERIFY(rig->startOn(w->serialPort, 5, 1000000));
        w->chipVersion = 5;
        // The rows with a silent chip wait for this to run out, so it is cut from 4000 to 300
        // here. disconnectSim puts 4000 back for the tests that follow.
        replyTimeout = 300;
    }
    // The register reads answer these digits in turn ("" is silence), then "ffffffff".
    void scriptRegReads(const QStringList &replies)
    {
        // The handler outlives this function and cannot change its own captures, so the remaining
        // replies sit in a shared list that it shortens by one on each read.
        auto left = std::make_shared<QStringList>(replies);
        sim->addCommand(QStringLiteral("rdreg"), [left](SimChip &, const QString &) {
            const QString r = left->isEmpty() ? QStringLiteral("ffffffff") : left->takeFirst();
            return r.isEmpty() ? QByteArray() : regReply(r);
        });
    }
    void disconnectSim()
    {
        // The port is closed while the simulator still exists, and sim is cleared before reset
        // destroys what it points to.
        w->serialPort.close();
        sim = nullptr;
        rig.reset();
        replyTimeout = 4000;
    }

private slots:
    void initTestCase()
    {
        openWindow();
    }

    void cleanupTestCase() { closeWindow(); }

    void formSnapshotAndFileWriters()
    {
        w->chipVersion = 6;
        w->ui.BankBox->setCurrentText(QStringLiteral("No OTA"));
        w->ui.encKeyTypeCombBox->setCurrentIndex(int(EncKeyType::CrcChk));
        w->ui.otpSelCheckBox->setChecked(false);
        w->ui.startAddrLineEdit->setText(QStringLiteral("9000"));
        w->ui.baseAddrLineEdit->setText(QStringLiteral("1FFF0000"));
        const Sections::SectionInputs in = w->SectionInputsFromForm();
        QCOMPARE(in.chipVersion, 6);
        QVERIFY(!in.ota());
        QCOMPARE(in.keyType, int(EncKeyType::CrcChk));
        QCOMPARE(in.flaAddrText, QStringLiteral("9000"));
        QCOMPARE(in.runAddrText, QStringLiteral("1FFF0000"));

        const QString path = m_dir.filePath(QStringLiteral("app.hex"));
        const HexPackList parts = {HexPackPtr::create(HexPack::fromBytes("10008000", QByteArray(16, '\x11'))),
                                   HexPackPtr::create(HexPack::fromBytes("1FFF0000", QByteArray(32, '\x22')))};
        QVERIFY(writeHexPackFile(path, parts));
        flashPartCount = 7;
        const Sections::SectionResult r = w->BuildSectionsFlash100(path, in);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The expected text comes from the same file read a second time and built directly, so the
        // check is that the window adds or loses nothing on the way. It does not pin the text
        // itself.
        HexPackList again = readHexFile(path).parts;
        QCOMPARE(r.text, Sections::build(Sections::Writer::SectionsFlash100, again, in).text);
        QCOMPARE(flashPartCount, 0);  // the writer's count, not what an earlier call left
        QVERIFY(logText().contains(QStringLiteral("Warning:The HEX file with jump table is not recommended")));

        const Sections::SectionResult missing = w->BuildSectionsFlash100(m_dir.filePath("gone.hex"), in);
        QVERIFY(!missing.ok);
        QVERIFY(missing.error.contains(QStringLiteral("Cannot open HEX file")));
    }

    void inputCheckReadsTheRows()
    {
        // Written by formSnapshotAndFileWriters, so this slot cannot be run alone or moved above
        // it.
        const QString app = m_dir.filePath(QStringLiteral("app.hex"));
        QVERIFY(QFile::exists(app));
        w->ui.appHexFileLineEdit->setText(app);
        w->ui.bootHexFileLineEdit->setText(m_dir.filePath(QStringLiteral("boot.hex")));
        w->ui.BankBox->setCurrentText(QStringLiteral("No OTA"));
        // Without OTA the boot row is not held against the user, even though it names a file that
        // does not exist.
        QVERIFY(w->CheckHexfInputs());
        w->ui.BankBox->setCurrentIndex(int(Sections::PackedMode::DualNoFct));
        QVERIFY(!w->CheckHexfInputs());  // no boot file
        w->ui.bootHexFileLineEdit->setText(m_dir.path());
        QVERIFY(!w->CheckHexfInputs());  // a folder is no image
        w->ui.bootHexFileLineEdit->setText(app);
        QVERIFY(w->CheckHexfInputs());
    }

    // Each entry is 16 bytes and the search begins at entry 1, so entry 0 never counts. A result
    // of 0 means that no slot was found, and the last column pins how many entries were read to
    // get there.
    void freeSlot_data()
    {
        QTest::addColumn<QList<quint32>>("words");  // first words of entries 0, 1, ...
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("needed");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("reads");

        const quint32 oap = 0x3250414F, mark = 0x1FFF8C00, free = 0xFFFFFFFF;
        QTest::newRow("first entry free") << QList<quint32>{oap, free} << 1 << 1 << int(kEntry0 + 16) << 1;
        QTest::newRow("after taken entries") << QList<quint32>{oap, oap, mark, 0} << 1 << 1 << int(kEntry0 + 48) << 3;
        QTest::newRow("five taken, sixth never read")
            << QList<quint32>{oap, oap, mark, oap, mark, oap, free} << 1 << 1 << 0 << 5;
        // Entry 1 is free but entry 2 is taken, which ends that run. Entries 3 and 4 give the two
        // in a row, so the answer is entry 3, 3 * 16 = 48 bytes in, after four reads.
        QTest::newRow("room for a two-entry text")
            << QList<quint32>{oap, free, oap, free, free} << 1 << 2 << int(kEntry0 + 48) << 4;
        // Entries 1, 3 and 5 are free but never adjacent. The search stops after entry 5, so a run
        // cannot be completed by an entry beyond it.
        QTest::newRow("no run long enough") << QList<quint32>{oap, free, oap, free, oap, free} << 1 << 2 << 0 << 5;
    }

    void freeSlot()
    {
        QFETCH(QList<quint32>, words);
        QFETCH(int, start);
        QFETCH(int, needed);
        connectSim();
        for (int i = 0; i < words.size(); ++i)
            sim->setReg(kEntry0 + 16 * quint32(i), words.at(i));
        // Only the reads made by the search itself may count.
        sim->clearLog();
        QTEST(w->FindFreeAppSlot(start, needed), "expected");
        QTEST(regReads(), "reads");
        disconnectSim();
    }

    void freeSlotReplies_data()
    {
        QTest::addColumn<QStringList>("replies");  // per read; "" is silence
        QTest::addColumn<int>("expected");
        // An upper-case magic is a used slot too: writing over it cannot be undone.
        QTest::newRow("upper-case magic") << QStringList{"3250414F", "1FFF8C00", "00000000"} << int(kEntry0 + 48);
        QTest::newRow("blanks around the digits") << QStringList{" 3250414f ", "ffffffff"} << int(kEntry0 + 32);
        // The script would answer a further read with ffffffff, a free slot. Getting 0 therefore
        // shows that the search gives up on silence instead of moving on to the next entry.
        QTest::newRow("third read unanswered") << QStringList{"3250414f", "1fff8c00", ""} << 0;
        // Four digits are not a full word. Skipping the entry would have found the next one free
        // at 32, so 0 means that the search stopped here.
        QTest::newRow("short value") << QStringList{"1234"} << 0;
    }

    void freeSlotReplies()
    {
        QFETCH(QStringList, replies);
        connectSim();
        scriptRegReads(replies);
        QTEST(w->FindFreeAppSlot(1), "expected");
        disconnectSim();
    }

    void bootVersion_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("secondAddress");
        // The first reply is an address, and the version is read 4 bytes after it: 1fff4000 leads
        // to 1fff4004. The digits come back in the case the chip sent.
        QTest::newRow("run address + 4") << QStringList{"1fff4000", "A1b2C3d4"} << "A1b2C3d4" << "1fff4004";
        // An address of all ones ends the query after one read. The second reply is there to be
        // left unused; a wrong second read would return it in place of "fail".
        QTest::newRow("no boot image") << QStringList{"ffffffff", "00000000"} << "fail" << "";
        QTest::newRow("second read unanswered") << QStringList{"1fff4000", ""} << "fail" << "1fff4004";
        QTest::newRow("short value") << QStringList{"1fff4000", "123"} << "fail" << "1fff4004";
    }

    void bootVersion()
    {
        QFETCH(QStringList, replies);
        QFETCH(QString, secondAddress);
        connectSim();
        scriptRegReads(replies);
        QTEST(w->ReadBootVersion(), "expected");
        const QStringList reads = sim->commands().filter(QStringLiteral("rdreg"));
        QVERIFY(reads.value(0).startsWith(QStringLiteral("rdreg1fff8028")));
        if (secondAddress.isEmpty())
            QCOMPARE(reads.size(), 1);
        else
            QVERIFY(reads.value(1).startsWith("rdreg" + secondAddress));
        disconnectSim();
    }

    void slotsOnTheSimulatedTable()
    {
        // The simulator's own register answers: its boot table written word by word.
        connectSim();
        sim->setReg(0x1FFF8028, 0x1FFF4000);
        sim->setReg(0x1FFF4004, 0x00010203);
        sim->setReg(kEntry0 + 16, 0x3250414F);
        // This word is neither of the two that mark a slot as taken, so entry 2 counts as free
        // although it is not blank.
        sim->setReg(kEntry0 + 32, 0x12345678);
        QCOMPARE(w->ReadBootVersion(), QStringLiteral("00010203"));
        QCOMPARE(w->FindFreeAppSlot(1), int(kEntry0 + 32));
        // Neither query may leave the window waiting for an answer once it has returned.
        QVERIFY(!waitingReply);
        disconnectSim();
    }
};

QTEST_MAIN(TestSectionsWindow)
#include "test_sections_window.moc"
