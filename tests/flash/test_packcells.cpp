// One reading of a pack column's address cell on every path a line takes. Every address
// form with every end goes, as the one column of a pack, through the console (the built
// program against the simulated chip) and through the window's Batch pack and register
// write; the address alone goes into a register table row (MT) and a Multi_FW ADDRESS
// cell. The oracle is the table below, written from the cell's text: what the column
// names (refused, nothing, the MAC, an efuse block, words at a flash offset) and, for
// words, how the end reads the cell ("S" a text, "M" digits padded on the right, any other
// end digits padded on the left). Each path must give the table's verdict: a refused cell
// sends nothing, any other leaves the chip holding exactly what the table says.
#include <QtTest>

#include <QComboBox>
#include <QProcess>
#include <memory>

#include "app/velmora.h"
#include "flash/multiport.h"
#include "flash/mycombobox.h"
#include "flashrig.h"
#include "tests/console/hextext.h"
#include "tests/console/toolprocess.h"
#include "tests/windowfixture.h"

namespace {

constexpr int kModel = 2;  // a flash-offset model: its MAC goes to flash 0x4000/0x4004
constexpr quint32 kEfuseData = 0x4000f160;

enum class Kind { Refused, Nothing, Mac, Efuse, Words, NoCell };

struct Meaning {
    Kind kind;
    quint32 at = 0;  // Efuse: the block; Words: the flash offset
};

const char kMac[] = "0a1b2c3d4e5f";
const char kPair[] = "1ad1464d0531ba57";
const char kKey[] = "ffeeddccbbaa99887766554433221100";
const char kWord[] = "abc";

struct Form {
    QString address;
    Meaning pack;   // as a pack column's address (without an address: see the ends)
    Meaning table;  // alone, in a register table row or a Multi_FW cell
    QString value;  // the cell a user would put under it (what it might be taken for)
};

const QList<Form> kForms = {
    {"", {Kind::Nothing}, {Kind::NoCell}, kPair},  // a label; with an end, refused
    {"4000", {Kind::Mac}, {Kind::Words, 0x4000}, kMac},
    {"04000", {Kind::Refused}, {Kind::Words, 0x4000}, kMac},
    {"11004000", {Kind::Refused}, {Kind::Words, 0x4000}, kMac},
    {"FFFFFF01", {Kind::Efuse, 1}, {Kind::Refused}, kPair},
    {"ffffff03", {Kind::Efuse, 3}, {Kind::Refused}, kPair},
    {"FFFFFF04", {Kind::Refused}, {Kind::Refused}, kPair},
    {"FFFFFF0", {Kind::Refused}, {Kind::Refused}, kPair},
    {"FFFFFFF0", {Kind::Refused}, {Kind::Refused}, kPair},
    {"FFF0", {Kind::Nothing}, {Kind::Words, 0xFFF0}, kKey},
    {"0FFF0", {Kind::Refused}, {Kind::Words, 0xFFF0}, kKey},
    {"7000", {Kind::Words, 0x7000}, {Kind::Words, 0x7000}, kWord},
    {"11007000", {Kind::Words, 0x7000}, {Kind::Words, 0x7000}, kWord},
    {"7002", {Kind::Refused}, {Kind::Refused}, kWord},
    {"0x7000", {Kind::Refused}, {Kind::Refused}, kWord},
    {"107000000", {Kind::Refused}, {Kind::Refused}, kWord},
};

// "K" and "M" as the key files write them, "S" a text, no end at all, a lower-case "m"
// (no "M": letter case counts in an end), an end address.
const QStringList kEnds = {"K", "M", "S", "", "m", "7fff"};

const QList<quint32> kWatched = {0x4000, 0x4004, 0x7000, 0xFFF0};

QString addressCell(const Form &f, const QString &end)
{
    return f.address.isEmpty() && end.isEmpty() ? QStringLiteral("-") : f.address + '-' + end;
}

// What the chip holds afterwards, by the table: the watched flash words that are not
// erased and the efuse blocks that are not zero; "refused" when nothing may be sent.
QStringList expected(const Meaning &m, const QString &end)
{
    switch (m.kind) {
    case Kind::Refused: return {"refused"};
    case Kind::Nothing:
    case Kind::NoCell: return {};
    case Kind::Mac: return {"flash 4000: 2c3d4e5f", "flash 4004: 00000a1b"};
    case Kind::Efuse: return {QStringLiteral("efuse %1: 1ad1464d 0531ba57").arg(m.at)};
    case Kind::Words: break;
    }
    const quint32 word = end == "S" ? 0x61626300 : end == "M" ? 0xabc00000 : 0x00000abc;
    return {QStringLiteral("flash %1: %2").arg(m.at, 0, 16).arg(word, 8, 16, QLatin1Char('0'))};
}

QStringList held(const SimChip &chip)
{
    QStringList out;
    for (quint32 offset : kWatched) {
        const QByteArray b = chip.flash(offset, 4);
        if (b == QByteArray(4, '\xff'))
            continue;
        const quint32 word = quint32(quint8(b[0])) | quint32(quint8(b[1])) << 8 | quint32(quint8(b[2])) << 16
            | quint32(quint8(b[3])) << 24;
        out << QStringLiteral("flash %1: %2").arg(offset, 0, 16).arg(word, 8, 16, QLatin1Char('0'));
    }
    for (int block = 0; block < 4; ++block) {
        const quint32 w0 = chip.reg(kEfuseData + 8 * block), w1 = chip.reg(kEfuseData + 8 * block + 4);
        if (w0 || w1)
            out << QStringLiteral("efuse %1: %2 %3").arg(block).arg(w0, 8, 16, QLatin1Char('0')).arg(w1, 8, 16, QLatin1Char('0'));
    }
    return out;
}

// What a path did: refused with nothing sent, failed otherwise, or what the chip holds.
QStringList verdict(bool succeeded, const SimChip &chip)
{
    if (!succeeded)
        return chip.commands().isEmpty() ? QStringList{"refused"} : QStringList{"failed after sending"};
    return held(chip);
}

void blank(SimChip &chip)
{
    for (quint32 offset : kWatched)
        chip.setFlash(offset, QByteArray(4, '\xff'));
    for (int block = 0; block < 4; ++block) {
        chip.setReg(kEfuseData + 8 * block, 0);
        chip.setReg(kEfuseData + 8 * block + 4, 0);
    }
    chip.clearLog();
}

}  // namespace

class TestPackCells : public QObject, protected WindowFixture<> {
    Q_OBJECT

    void setCell(QTableWidget *t, int row, int col, const QString &text)
    {
        if (!t->item(row, col))
            t->setItem(row, col, new QTableWidgetItem);
        t->item(row, col)->setText(text);
    }

private slots:
    void initTestCase() { openWindow(); }
    void cleanupTestCase() { closeWindow(); }
    void packColumns();
    void tableAddresses();
};

void TestPackCells::packColumns()
{
    struct Cell {
        Form form;
        QString end;
        QString dir;
        std::unique_ptr<SimChip> chip;
        std::unique_ptr<QProcess> run;
    };
    std::vector<Cell> cells;
    for (const Form &f : kForms)
        for (const QString &end : kEnds)
            cells.push_back({f, end, QString(), nullptr, nullptr});

    auto packText = [](const Cell &c) {
        return ("#col\n" + addressCell(c.form, c.end) + "\n" + c.form.value + "\n").toLatin1();
    };
    auto want = [](const Cell &c) {
        const bool label = c.form.address.isEmpty();
        return expected(label && !c.end.isEmpty() ? Meaning{Kind::Refused} : c.form.pack, c.end);
    };
    auto context = [](const Cell &c, const QString &path, const QStringList &got) {
        return QStringLiteral("%1 (value %2) through %3: %4").arg(addressCell(c.form, c.end), c.form.value, path,
                                                                   got.join("; "));
    };

    // Every cell on each path, then every cell that path got wrong.
    QStringList wrong;

    // The console: each cell a run of its own, in its own folder, with a chip of its own;
    // a few at a time.
    const QByteArray image = intelHex(0x11003000, QByteArray(64, '\x44'));
    constexpr int kAtOnce = 4;
    for (size_t first = 0; first < cells.size(); first += kAtOnce) {
        const size_t last = std::min(cells.size(), first + kAtOnce);
        for (size_t i = first; i < last; ++i) {
            Cell &c = cells[i];
            c.dir = path(QStringLiteral("cell%1").arg(i));
            QVERIFY(QDir().mkpath(c.dir));
            QFile pack(c.dir + "/cell.csv"), img(c.dir + "/cell.hexf");
            QVERIFY(pack.open(QIODevice::WriteOnly) && img.open(QIODevice::WriteOnly));
            pack.write(packText(c));
            img.write(image);
            pack.close();
            img.close();
            c.chip = std::make_unique<SimChip>();
            c.chip->setModel(kModel);
            QVERIFY(c.chip->start());
            c.run = std::make_unique<QProcess>();
            startTebrix(*c.run, c.dir, {"-P", c.chip->portPath(), "-f", pack.fileName(), "-w", img.fileName()});
        }
        for (size_t i = first; i < last; ++i) {
            Cell &c = cells[i];
            const ToolOutput o = finishTebrix(*c.run, 120000);  // a guard: a batch shares the machine
            QVERIFY2(o.finished, qPrintable(addressCell(c.form, c.end)));
            const QStringList got = o.exitCode == 1 ? verdict(false, *c.chip)
                                                    : o.exitCode == 0 ? verdict(true, *c.chip)
                                                                      : QStringList{QStringLiteral("exit %1").arg(o.exitCode)};
            if (got != want(c))
                wrong << context(c, "the console", got) + "\n    "
                        + o.out.split('\n').filter(QStringLiteral("Error")).join("\n    ");
            c.chip.reset();
            c.run.reset();
        }
    }

    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));

    // The window: the Batch page's pack, written by the register write.
    SimChip chip;
    chip.setModel(kModel);
    chip.setBaud(1000000);
    QVERIFY(chip.start());
    PortSettings ps;
    ps.portName = chip.portPath();
    ps.baudText = "1000000";
    QVERIFY(SerialPorts::openPort(w->serialPort, ps, nullptr, nullptr));
    w->chipVersion = kModel;
    w->ui.otpSelCheckBox->setChecked(false);
    w->ui.timeoutLineEdit->setText("500");
    w->ui.hexFileLineEdit->clear();
    w->ClearRegTable();
    for (const Cell &c : cells) {
        blank(chip);
        writeFile("batch.csv", packText(c));
        w->ui.batchCfgLine->setText(path("batch.csv"));
        w->ui.cfgNumLine->clear();
        w->ui.flaReChkBox->setChecked(false);
        QCOMPARE(w->GetFlashCfgPack(), RW_SUCCESS);  // a column is judged where the line is written
        waitingReply = true;
        const bool written = w->WriteRegConfig() == RW_SUCCESS;
        waitingReply = false;
        const QStringList got = verdict(written, chip);
        if (got != want(c))
            wrong << context(c, "the window's register write", got);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    w->serialPort.close();
    w->ui.batchCfgLine->clear();
    cfgPackRows.clear();
    cfgLinePos = 0;
}

void TestPackCells::tableAddresses()
{
    auto context = [](const Form &f, const QString &path, const QStringList &got) {
        return QStringLiteral("%1 through %2: %3").arg(f.address, path, got.join("; "));
    };
    QStringList wrong;
    // The register table's MT row, written by the window's register write (no pack).
    SimChip chip;
    chip.setModel(kModel);
    chip.setBaud(1000000);
    QVERIFY(chip.start());
    PortSettings ps;
    ps.portName = chip.portPath();
    ps.baudText = "1000000";
    QVERIFY(SerialPorts::openPort(w->serialPort, ps, nullptr, nullptr));
    w->chipVersion = kModel;
    w->ui.otpSelCheckBox->setChecked(false);
    w->ui.timeoutLineEdit->setText("500");
    w->ui.batchCfgLine->clear();
    for (const Form &f : kForms) {
        if (f.table.kind == Kind::NoCell)
            continue;
        blank(chip);
        w->ClearRegTable();
        qobject_cast<MyComboBox *>(w->ui.regWriteTable->cellWidget(1, 0))->setCurrentText("MT");
        setCell(w->ui.regWriteTable, 1, 3, f.address);
        setCell(w->ui.regWriteTable, 1, 4, kWord);
        waitingReply = true;
        const bool written = w->WriteRegConfig() == RW_SUCCESS;
        waitingReply = false;
        const QStringList got = verdict(written, chip);
        if (got != expected(f.table, "K"))
            wrong << context(f, "a register table row", got);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    w->ClearRegTable();
    w->serialPort.close();

    // A Multi_FW ADDRESS cell of the "ALL" row, written by the Write button's worker.
    SimChip multi;
    multi.setModel(kModel);
    multi.setBaud(115200);
    QVERIFY(multi.start());
    const QString image = writePackedImage(m_dir, "multi.hex", {{"1FFF4000", testPattern(0x20, 1)}});
    QVERIFY(!image.isEmpty());
    w->ResetMultiPortTable();
    qobject_cast<QComboBox *>(w->ui.multiRegTable->cellWidget(1, 0))->setEditText(multi.portPath());
    w->MultiFwConnect();
    w->ui.multiHexFileLine->setText(image);
    w->ui.multiFwAddrLine->setText("9000");
    w->ui.multiFwToutLine->setText("1000");
    for (const Form &f : kForms) {
        if (f.table.kind == Kind::NoCell)
            continue;
        blank(multi);
        setCell(w->ui.multiRegTable, 0, 1, f.address);
        setCell(w->ui.multiRegTable, 0, 2, kWord);
        w->util.logHtml.clear();
        w->FwThreadWrite();
        bool written = false;
        if (logText().contains("start flash write thread")) {
            QTRY_COMPARE_WITH_TIMEOUT(multiSuccessCount + multiFailCount, 1, 30000);
            written = multiSuccessCount == 1;
            // The next Write waits for this worker to end (it deletes itself then).
            QTRY_VERIFY_WITH_TIMEOUT(w->findChildren<multiport::Worker *>().isEmpty(), 30000);
        } else {
            QVERIFY2(logText().contains("Multi-port row ALL, ADDRESS 1"), qPrintable(logText()));
        }
        const QStringList got = verdict(written, multi);
        if (got != expected(f.table, "K"))
            wrong << context(f, "a Multi_FW cell", got);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
}

QTEST_MAIN(TestPackCells)
#include "test_packcells.moc"
