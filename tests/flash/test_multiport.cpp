// Multi-port writing: the write job and erase command, and the window's Connect, Write
// and Erase against four simulated chips on four pseudo-terminals at once, each checked
// byte for byte; one chip failing while the others succeed; a close during a run.
#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "app/velmora.h"
#include "flash/multiport.h"
#include "flashrig.h"
#include "settings/projectfile.h"
#include "tests/windowfixture.h"

namespace {
constexpr int kChips = 4;

// Keeps every child an object gets, as it is added.
struct ChildCatcher : QObject {
    QList<QPointer<QObject>> children;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ChildAdded)
            children << static_cast<QChildEvent *>(e)->child();
        return false;
    }
};
}

class TestMultiPort : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
    std::unique_ptr<SimChip> sims[kChips];
    QByteArray part0, part1;
    QString imagePath;

    void setCell(int row, int col, const QString &text)
    {
        w->ui.multiRegTable->setItem(row, col, new QTableWidgetItem(text));
    }
    void startSim(int i)
    {
        sims[i] = std::make_unique<SimChip>();
        sims[i]->setModel(2);
        sims[i]->setBaud(115200);
        QVERIFY(sims[i]->start());
    }
    void startSims()
    {
        for (int i = 0; i < kChips; ++i)
            startSim(i);
    }
    // A chip that went away comes back on a new pseudo-terminal, connected again.
    void restartSim(int i)
    {
        startSim(i);
        connectPorts(w);
    }
    // Fills the port column with the chips' device paths and connects.
    void connectPorts(Velmora *win)
    {
        win->ResetMultiPortTable();
        for (int i = 0; i < kChips; ++i)
            qobject_cast<QComboBox *>(win->ui.multiRegTable->cellWidget(i + 1, 0))->setEditText(sims[i]->portPath());
        win->MultiFwConnect();
    }
    // One register for all chips (row 0) and one of each chip's own.
    void setRegisterCells()
    {
        setCell(0, 1, "40001000");
        setCell(0, 2, "5A5A");
        for (int i = 0; i < kChips; ++i) {
            setCell(i + 1, 3, "40002000");
            setCell(i + 1, 4, QString::number(i + 1));
        }
    }
    void waitReports(int n)
    {
        QTRY_COMPARE_WITH_TIMEOUT(multiSuccessCount + multiFailCount, n, 30000);
        QTest::qWait(20);
    }

private slots:
    void initTestCase()
    {
        openWindow();
        // One part of exactly 4 KB: the next part starts 8 KB further (see jobAddresses).
        part0 = testPattern(0x1000, 1);
        part1 = testPattern(0x300, 2);
        imagePath = writePackedImage(m_dir, "multi.hex", {{"1FFF4000", part0}, {"1FFF8000", part1}});
        QVERIFY(!imagePath.isEmpty());
        startSims();
    }
    void cleanupTestCase() { closeWindow(); }

    void jobAddresses()
    {
        HexPackList parts;
        parts << HexPackPtr::create(HexPack::fromBytes("1FFF4000", QByteArray(0x1000, 1)))
              << HexPackPtr::create(HexPack::fromBytes("1FFF8000", QByteArray(0x10, 2)))
              << HexPackPtr::create(HexPack::fromBytes("20000000", QByteArray(0x1004, 3)));
        const multiport::FwWriteJob job = multiport::buildWriteJob(parts, "ap", 0x9000);
        QCOMPARE(job.numCmd, QByteArray("apnum ffffffff "));
        QCOMPARE(job.blocks.size(), 3);
        // Each part starts on the 4 KB boundary after the previous one; a part of exactly
        // 4 KB is followed by one empty page, as the image summary and the single-port
        // writer place it.
        QCOMPARE(job.blocks[0].binCmd, QByteArray("apbin 0 9000 1000 1FFF4000"));
        QCOMPARE(job.blocks[1].binCmd, QByteArray("apbin 1 b000 10 1FFF8000"));
        QCOMPARE(job.blocks[2].binCmd, QByteArray("apbin 2 c000 1004 20000000"));
        QCOMPARE(job.blocks[1].binChk, QByteArray("20"));
        QCOMPARE(job.blocks[2].binImg.size(), 0x1004);
    }

    void eraseAndRegisterCommands_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("cmd");
        // Every erase is the word, its address and a blank; the whole erases start at 0
        // without one.
        QTest::newRow("512k") << "512k" << "" << "er5120 ";
        QTest::newRow("256k") << "256k" << "40000" << "er25640000 ";
        QTest::newRow("256k not hex") << "256k" << "4g" << "";
        QTest::newRow("4k") << "4k" << "9000" << "era4k9000 ";
        QTest::newRow("32k") << "32k" << "10000" << "er32k10000 ";
        QTest::newRow("64k") << "64k" << "20000" << "er64k20000 ";
        QTest::newRow("4k no address") << "4k" << "" << "";
        QTest::newRow("4k not hex") << "4k" << "9z" << "";
        // Only hex digits are an address; the number goes out, not the text as typed.
        QTest::newRow("4k signed") << "4k" << "+9000" << "";
        QTest::newRow("4k with 0x") << "4k" << "0x9000" << "";
        QTest::newRow("4k leading zeros") << "4k" << " 00009000 " << "era4k9000 ";
        QTest::newRow("4k nine digits") << "4k" << "000009000" << "";
    }
    void eraseAndRegisterCommands()
    {
        QFETCH(QString, size);
        QFETCH(QString, addr);
        QFETCH(QString, cmd);
        QCOMPARE(multiport::eraseCommand(size, addr), cmd);
        const QList<QByteArray> regs = multiport::regCommands({"4000", "1", "4004", ""}, {"5000", "2", "", "3"});
        QCOMPARE(regs, (QList<QByteArray>{"write4000 1 ", "write5000 2 "}));
    }

    void fourChipsAtOnce()
    {
        w->ui.baseAddrLineEdit->setText("1FFF4000");
        w->ui.multiFwAddrLine->setText("9000");
        w->ui.multiHexFileLine->setText(imagePath);
        w->ui.multiHexTypeBox->setCurrentText("M0");
        w->ui.multiFwToutLine->setText("1000");
        connectPorts(w);
        QVERIFY2(logText().contains("All serial ports work fine!"), qPrintable(logText()));
        setRegisterCells();
        for (auto &s : sims)
            s->clearLog();
        w->FwThreadWrite();
        // A second run while this one works would mix its reports into these totals.
        w->FwThreadWrite();
        w->FwThreadErase();
        QVERIFY(logText().contains("Multi-port workers are still running!"));
        waitReports(kChips);
        QCOMPARE(multiSuccessCount, kChips);
        QCOMPARE(multiReportList.size(), kChips);
        QVERIFY(logText().contains("Total/ Success/ Failed: 4/4/0"));
        for (int i = 0; i < kChips; ++i) {
            QVERIFY2(sims[i]->flash(0x9000, part0.size()) == part0, qPrintable(multiReportList.join('\n')));
            QVERIFY(sims[i]->flash(0xB000, part1.size()) == part1);
            QCOMPARE(sims[i]->reg(0x40001000), 0x5A5Au);
            QCOMPARE(sims[i]->reg(0x40002000), quint32(i + 1));
            QCOMPARE(sims[i]->commands().first(), QStringLiteral("cpnum ffffffff "));
            QVERIFY(multiReportList.contains(sims[i]->portPath() + ": write success"));
        }
        // The checksum went as 8 digits.
        QVERIFY(sims[0]->received().contains(QByteArray::number(BootLink::byteSum(part1), 16).rightJustified(8, '0')));
    }

    // Write pressed again once the first run's workers have ended but before their
    // reports reached the window: the run is still going, and its totals stay its own.
    void secondWriteWhileReportsAreQueued()
    {
        w->ui.multiFwToutLine->setText("1000");
        for (auto &s : sims)
            s->setFlash(0x9000, QByteArray(0x3000, '\xff'));
        const QList<multiport::Worker *> before = w->findChildren<multiport::Worker *>();
        w->ResetLogText();
        w->ui.multiWriteBtn->click();
        QList<multiport::Worker *> first;
        for (multiport::Worker *wk : w->findChildren<multiport::Worker *>())
            if (!before.contains(wk))
                first << wk;
        QCOMPARE(first.size(), kChips);
        // Waiting on the threads runs no events: every report stays queued.
        for (multiport::Worker *wk : first)
            QVERIFY(wk->wait(30000));
        w->ui.multiWriteBtn->click();
        // Every worker has ended: what holds the page is the reports, and the refusal says so.
        QVERIFY(logText().contains(" Error:The reports of the last multi-port run are still being shown!"));
        QVERIFY(!logText().contains("workers are still running"));
        QCOMPARE(logText().count("start flash write thread"), 1);
        waitReports(kChips);
        QCOMPARE(multiSuccessCount, kChips);
        QCOMPARE(multiFailCount, 0);
        QCOMPARE(multiReportList.size(), kChips);
        // Once every report is shown the page takes the next run.
        w->ResetLogText();
        w->ui.multiWriteBtn->click();
        waitReports(kChips);
        QVERIFY(!logText().contains("still running"));
        QVERIFY(logText().contains("Total/ Success/ Failed: 4/4/0"));
    }

    // Four chips refuse the record count; their reports reach the window in one turn,
    // and Write, Erase and Connect are pressed while each report and each line of the
    // failure list is in the log (the clicks come through the event loop the log line
    // turns, as a user's would). The run ends whole: every failure line once, no run
    // started inside it, and the page takes the next run afterwards.
    void clicksWhileReportsAreShown()
    {
        w->ui.multiFwAddrLine->setText("9000");
        w->ui.multiHexFileLine->setText(imagePath);
        w->ui.multiHexTypeBox->setCurrentText("M0");
        connectPorts(w);
        setRegisterCells();
        w->SetGuiMode(true);  // the log view draws every line (and its clicks come then)
        w->ui.multiFwToutLine->setText("1000");
        w->ui.multiEraTypeBox->setCurrentText("4k");
        w->ui.multiEraAddrLine->setText("9000");
        for (auto &s : sims) {
            s->setFlash(0x9000, QByteArray(0x3000, '\xff'));
            s->injectFault("cpnum", SimChip::Fault::ErReply);
        }
        w->ResetLogText();
        w->ui.logger->clear();
        int pressed = 0;
        const QMetaObject::Connection hook =
            connect(w->ui.logger->document(), &QTextDocument::contentsChanged, this, [this, &pressed] {
                // Entries are lines of one block: the last line is the entry just made.
                const QString last = w->ui.logger->document()
                                         ->lastBlock()
                                         .text()
                                         .split(QChar::LineSeparator)
                                         .last()
                                         .replace(QChar::Nbsp, ' ');
                if (!last.contains("Total/ Success/ Failed") && !last.contains(": num cmd refused!"))
                    return;
                ++pressed;
                for (QPushButton *b : {w->ui.multiWriteBtn, w->ui.multiEraseBtn, w->ui.multiConBtn})
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
            });
        // The run's workers, caught as they are made: Write's own log line lets events
        // run, and a worker that has ended may be gone by the time Write returns.
        ChildCatcher caught;
        w->installEventFilter(&caught);
        w->ui.multiWriteBtn->click();
        w->removeEventFilter(&caught);
        // Waiting on the threads runs no events: the reports still to come arrive in one turn.
        int workers = 0;
        for (const QPointer<QObject> &c : qAsConst(caught.children)) {
            if (auto *wk = qobject_cast<multiport::Worker *>(c.data())) {
                ++workers;
                QVERIFY(wk->wait(30000));
            }
        }
        QVERIFY(workers <= kChips);
        for (auto &s : sims)
            s->clearFaults();

        // Checked between turns of the event loop: no report is being shown then.
        QTRY_COMPARE_WITH_TIMEOUT(multiSuccessCount + multiFailCount, kChips, 30000);
        disconnect(hook);
        QCoreApplication::processEvents();  // the clicks of the last line, if still queued
        w->SetGuiMode(false);

        const QString log = logText();
        QVERIFY2(pressed >= 2 * kChips, qPrintable(log));
        QCOMPARE(multiFailCount, kChips);
        QCOMPARE(multiReportList.size(), kChips);
        for (int n = 1; n <= kChips; ++n)
            QVERIFY2(log.count(QStringLiteral("Total/ Success/ Failed: 4/0/%1\n").arg(n)) == 1, qPrintable(log));
        for (const QString &t : qAsConst(multiReportList)) {
            QVERIFY2(t.endsWith(": num cmd refused!"), qPrintable(t));
            QVERIFY2(log.count(t) == 1, qPrintable(log));
        }
        // Refused, each with its line; none started a run or changed the port list.
        QVERIFY(log.contains("The reports of the last multi-port run are still being shown!"));
        QCOMPARE(log.count("start flash write thread"), 1);  // the run's own Write
        QVERIFY(!log.contains("start flash erase thread"));
        QVERIFY(!log.contains("Send connect command!"));

        // The page takes the next run once the last report is shown.
        w->ResetLogText();
        w->ui.multiWriteBtn->click();
        waitReports(kChips);
        QVERIFY(logText().contains("Total/ Success/ Failed: 4/4/0"));
        for (auto &s : sims)
            QVERIFY(s->flash(0x9000, part0.size()) == part0);
    }

    void oneChipFails_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("report");
        QTest::newRow("checksum refused") << "checksum" << int(SimChip::Fault::BadChecksum) << ": chksum refused!";
        QTest::newRow("silent header") << "cpbin" << int(SimChip::Fault::Silence) << ": bin cmd timed out!";
        QTest::newRow("register refused") << "write" << int(SimChip::Fault::ErReply) << ": reg config refused!";
        QTest::newRow("hang-up in a block") << "block" << int(SimChip::Fault::Disconnect) << ": img cut off: serial port lost!";
        QTest::newRow("silent ufifo3") << "ufifo3" << int(SimChip::Fault::Silence) << ": uart setting timed out!";
    }
    void oneChipFails()
    {
        QFETCH(QString, prefix);
        QFETCH(int, fault);
        QFETCH(QString, report);
        // A chip that hangs up is not waited for: its time-out is long, its report quick.
        const bool hangUp = fault == int(SimChip::Fault::Disconnect);
        w->ui.multiFwToutLine->setText(hangUp ? "30000" : "1000");
        for (auto &s : sims)
            s->setFlash(0x9000, QByteArray(0x3000, '\xff'));
        sims[1]->injectFault(prefix, SimChip::Fault(fault));
        QElapsedTimer took;
        took.start();
        w->FwThreadWrite();
        waitReports(kChips);
        if (hangUp)
            QVERIFY2(took.elapsed() < 15000, qPrintable(QString::number(took.elapsed())));
        sims[1]->clearFaults();
        QCOMPARE(multiSuccessCount, kChips - 1);
        QCOMPARE(multiFailCount, 1);
        QCOMPARE(multiReportList.size(), kChips);
        const QStringList failed = multiReportList.filter(sims[1]->portPath() + ":");
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first(), sims[1]->portPath() + report);
        for (int i : {0, 2, 3})
            QVERIFY(sims[i]->flash(0x9000, part0.size()) == part0);
        QVERIFY(logText().contains("Total/ Success/ Failed: 4/3/1"));
        if (fault == int(SimChip::Fault::Disconnect))  // the hung-up chip comes back for the next test
            restartSim(1);
    }

    // Write takes the page's own image and FLA_ADDR: the Flash_Writer page's run address
    // (left at another model's by a write there) decides neither whether nor where it goes.
    // A QMX3820 application at 0x11010000 goes from FLA_ADDR on, and the summary says so.
    void imageOfThePageOnly()
    {
        const QByteArray app = testPattern(0x800, 7);
        const QString appPath = writePackedImage(m_dir, "app.hex", {{"11010000", app}});
        QVERIFY(!appPath.isEmpty());
        w->ui.baseAddrLineEdit->setText("1FFF4800");
        w->ui.multiFwAddrLine->setText("3000");
        w->ui.multiHexFileLine->setText(appPath);
        w->ui.multiFwToutLine->setText("1000");
        w->FwThreadWrite();
        waitReports(kChips);
        QCOMPARE(multiSuccessCount, kChips);
        for (auto &s : sims)
            QCOMPARE(s->flash(0x3000, app.size()), app);
        const QString summary = w->ui.multiHexParser->toPlainText();
        QVERIFY2(summary.contains("Flash Address: 3000, Run Address: 11010000"), qPrintable(summary));
        QCOMPARE(w->ui.baseAddrLineEdit->text(), QStringLiteral("1FFF4800"));
        w->ui.multiFwAddrLine->setText("9000");
    }

    // A Write the page cannot make names the setting or the file that is wrong, and
    // starts no worker.
    void writeRefusalsNameTheCause_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("fla");
        QTest::addColumn<QString>("line");
        QTest::newRow("no image") << "" << "9000" << " Error:No image chosen";
        QTest::newRow("packed image") << "app_QMX3820.hexf" << "9000"
                                      << " Error:app_QMX3820.hexf is a packed image: Multi_FW writes plain HEX images";
        QTest::newRow("missing file") << "missing.hex" << "9000" << " Error:Cannot open HEX file ";
        QTest::newRow("not Intel-HEX") << "bad.hex" << "9000" << " Error:The HEX file is not valid: ";
        QTest::newRow("FLA_ADDR") << "multi.hex" << "9z00"
                                  << " Error:FLA_ADDR \"9z00\" is not a hexadecimal flash address";
    }
    void writeRefusalsNameTheCause()
    {
        QFETCH(QString, file);
        QFETCH(QString, fla);
        QFETCH(QString, line);
        QFile bad(m_dir.filePath("bad.hex"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a record\n");
        bad.close();
        w->ui.multiHexFileLine->setText(file.isEmpty() ? file : m_dir.filePath(file));
        w->ui.multiFwAddrLine->setText(fla);
        w->util.logHtml.clear();
        w->FwThreadWrite();
        const QString log = logText();
        QVERIFY2(log.contains(line), qPrintable(log));
        QVERIFY(!log.contains("start flash write thread"));
        QVERIFY(!log.contains("There is no main program"));
        w->ui.multiFwAddrLine->setText("9000");
    }

    // A register cell goes into the chips' command lines as it stands ("4000 11" adds a
    // word, "ER512" is an erase): every cell is judged before a port is opened, typed into
    // the table or loaded from a project file.
    void registerCellsJudgedBeforeAnyPort_data()
    {
        QTest::addColumn<bool>("fromProject");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("typed address with a blank")
            << false << 1 << "4000 11" << " Error:Multi-port row ALL, ADDRESS 1 \"4000 11\" is not a word address";
        QTest::newRow("typed value with a command")
            << false << 2 << "22 ER512" << " Error:Multi-port row ALL, VALUE 1 \"22 ER512\" is not a word";
        QTest::newRow("project value with a command")
            << true << 4 << "ER512" << " Error:Multi-port row ALL, VALUE 2 \"ER512\" is not a word";
        QTest::newRow("project address of a command")
            << true << 3 << "ERA4K0" << " Error:Multi-port row ALL, ADDRESS 2 \"ERA4K0\" is not a word address";
        // A write there would burn nothing and report success.
        QTest::newRow("project address of an efuse block")
            << true << 3 << "ffffff00"
            << " Error:Multi-port row ALL, ADDRESS 2 \"ffffff00\" names efuse block 0, which only a pack's efuse column burns!";
    }
    void registerCellsJudgedBeforeAnyPort()
    {
        QFETCH(bool, fromProject);
        QFETCH(int, column);
        QFETCH(QString, cell);
        QFETCH(QString, refusal);
        w->ui.multiFwAddrLine->setText("9000");
        w->ui.multiHexFileLine->setText(imagePath);
        w->ui.multiFwToutLine->setText("1000");
        connectPorts(w);
        QStringList cells{"40001000", "5A5A", "40002000", "1"};
        cells[column - 1] = cell;
        for (auto &sim : sims)
            sim->clearLog();
        w->util.logHtml.clear();
        if (fromProject) {
            projectfile::MultiData d;
            d.timeout = QStringLiteral("777");
            d.rows.insert(0, {QString(), cells[0], cells[1], cells[2], cells[3]});
            QString error;
            QDir().mkpath(projectfile::folder());
            QVERIFY2(projectfile::writeMulti(projectfile::multiPath("badcells"), d, &error), qPrintable(error));
            QComboBox *projects = w->ui.multiFwCfgBox;
            if (projects->findText("badcells") < 0)
                projects->addItem("badcells");
            projects->setCurrentIndex(projects->findText("badcells"));
            QVERIFY2(logText().contains(refusal), qPrintable(logText()));
            QVERIFY(logText().contains("(project badcells not loaded)"));
            QCOMPARE(w->ui.multiFwToutLine->text(), QStringLiteral("1000"));
            QVERIFY(!w->ui.multiRegTable->item(0, column) || w->ui.multiRegTable->item(0, column)->text() != cell);
            projects->setCurrentIndex(0);
            QFile::remove(projectfile::multiPath("badcells"));
        } else {
            for (int c = 0; c < 4; ++c)
                setCell(0, c + 1, cells[c]);
            w->FwThreadWrite();
            QVERIFY2(logText().contains(refusal), qPrintable(logText()));
            QVERIFY(!logText().contains("start flash write thread"));
            for (int c = 0; c < 4; ++c)
                setCell(0, c + 1, QString());
        }
        for (auto &sim : sims)
            QCOMPARE(sim->commands(), QStringList{});
    }

    // The PORT column shows a device path whole, typed or loaded with a project (which
    // builds the column's boxes again), whatever ports the system lists.
    void portColumnShowsADevicePath()
    {
        w->show();
        w->FitToScreen(QRect(0, 0, 1366, 728));
        w->ui.tabWidget->setCurrentWidget(w->ui.multi_fw_tab);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto fits = [this](QComboBox *box, const QString &path) {
            QCoreApplication::processEvents();
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.editable = true;
            const QFontMetrics fm = box->fontMetrics();
            const QSize need = box->style()->sizeFromContents(
                QStyle::CT_ComboBox, &opt, QSize(fm.horizontalAdvance(path), fm.height()), box);
            QVERIFY2(box->currentText() == path, qPrintable(box->currentText()));
            QVERIFY2(box->width() >= need.width(),
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(path).arg(box->width()).arg(need.width())));
        };
        auto *box = qobject_cast<QComboBox *>(w->ui.multiRegTable->cellWidget(10, 0));
        QVERIFY(box);
        for (const QString &path : {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("COM10")}) {
            box->setEditText(path);
            fits(box, path);
        }
        box->setEditText(QString());

        QDir().mkpath(projectfile::folder());
        projectfile::MultiData d;
        d.rows.insert(0, {QString(), QString(), QString(), QString(), QString()});
        d.rows.insert(2, {sims[0]->portPath(), QString(), QString(), QString(), QString()});
        QString error;
        QVERIFY2(projectfile::writeMulti(projectfile::multiPath("withport"), d, &error), qPrintable(error));
        QComboBox *projects = w->ui.multiFwCfgBox;
        projects->addItem("withport");
        projects->setCurrentIndex(projects->findText("withport"));
        fits(qobject_cast<QComboBox *>(w->ui.multiRegTable->cellWidget(2, 0)), sims[0]->portPath());
        projects->setCurrentIndex(0);
        projects->removeItem(projects->findText("withport"));
        QFile::remove(projectfile::multiPath("withport"));
        connectPorts(w);  // the table the project replaced
        w->hide();
    }

    void eraseAllAndRefusals()
    {
        w->ui.multiEraTypeBox->setCurrentText("4k");
        w->ui.multiFwToutLine->setText("1000");
        for (auto &s : sims)
            s->clearLog();
        // An address the chip would read its own way starts no worker.
        for (const char *typed : {"+9000", "0x9000"}) {
            w->ui.multiEraAddrLine->setText(typed);
            w->FwThreadErase();
        }
        w->ui.multiEraAddrLine->setText("9000");
        w->FwThreadErase();
        waitReports(kChips);
        QCOMPARE(multiSuccessCount, kChips);
        for (auto &s : sims) {
            QCOMPARE(s->flash(0x9000, 0x1000), QByteArray(0x1000, '\xff'));
            QCOMPARE(s->commands().filter(QRegularExpression("^er")), QStringList{"era4k9000 "});
        }

        // Two rows naming one port: the second is refused.
        qobject_cast<QComboBox *>(w->ui.multiRegTable->cellWidget(5, 0))->setEditText(sims[0]->portPath());
        w->MultiFwConnect();
        QVERIFY(logText().contains(sims[0]->portPath() + " open repeatedly!"));
        qobject_cast<QComboBox *>(w->ui.multiRegTable->cellWidget(5, 0))->setEditText(m_dir.filePath("no-such-port"));
        w->MultiFwConnect();
        QVERIFY(logText().contains("no-such-port open failed!"));
    }

    // A .multi.ini edited by hand holds UTF-8: a refused cell is shown as typed.
    void projectCellShownAsTyped()
    {
        QDir().mkpath(projectfile::folder());
        projectfile::MultiData d;
        d.rows.insert(0, {QString(), "X9000", "1", QString(), QString()});
        QString error;
        QVERIFY2(projectfile::writeMulti(projectfile::multiPath("handmade"), d, &error), qPrintable(error));
        QFile f(projectfile::multiPath("handmade"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray text = f.readAll().replace("X9000", "\xc3\xa49000");
        QVERIFY(f.resize(0) && f.write(text) == text.size());
        f.close();
        w->util.logHtml.clear();
        QComboBox *projects = w->ui.multiFwCfgBox;
        if (projects->findText("handmade") < 0)
            projects->addItem("handmade");
        projects->setCurrentIndex(projects->findText("handmade"));
        QVERIFY2(logText().contains(QString::fromUtf8("ADDRESS 1 \"\xc3\xa49000\" is not a word address")), qPrintable(logText()));
        QVERIFY(logText().contains("(project handmade not loaded)"));
        projects->setCurrentIndex(0);
        // What the page itself saves reads back as saved, any character included.
        d.rows.clear();
        d.hexFile = QString::fromUtf8("/lot/jos\xc3\xa9 \xe2\x82\xac.hex");
        QVERIFY2(projectfile::writeMulti(projectfile::multiPath("handmade"), d, &error), qPrintable(error));
        QCOMPARE(projectfile::readMulti(projectfile::multiPath("handmade"), nullptr).hexFile, d.hexFile);
        QFile::remove(projectfile::multiPath("handmade"));
    }

    // Erase runs through the window, end to end: the whole erases, and one chip that
    // answers nothing or refuses while the others erase.
    void eraseReports_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("erased");  // where the chips that succeed hold FF
        QTest::addColumn<int>("kept");    // where every chip keeps its data (-1: none)
        const int none = int(SimChip::Fault::None);
        QTest::newRow("512k from 0") << "512k" << "" << none << "" << 0x9000 << -1;
        QTest::newRow("256k at 40000") << "256k" << "40000" << none << "" << 0x40000 << 0x9000;
        QTest::newRow("silent chip") << "4k" << "9000" << int(SimChip::Fault::Silence) << ": erase timed out!"
                                     << 0x9000 << -1;
        QTest::newRow("refused") << "4k" << "9000" << int(SimChip::Fault::ErReply) << ": erase refused!" << 0x9000
                                 << -1;
        QTest::newRow("hang-up") << "4k" << "9000" << int(SimChip::Fault::Disconnect)
                                 << ": erase cut off: serial port lost!" << 0x9000 << -1;
    }
    void eraseReports()
    {
        QFETCH(QString, size);
        QFETCH(QString, addr);
        QFETCH(int, fault);
        QFETCH(QString, report);
        QFETCH(int, erased);
        QFETCH(int, kept);
        const QByteArray data(0x1000, '\x5a');
        for (auto &s : sims) {
            s->setFlash(0x9000, data);
            s->setFlash(0x40000, data);
        }
        if (fault != int(SimChip::Fault::None))
            sims[1]->injectFault("er", SimChip::Fault(fault));
        w->ui.multiEraTypeBox->setCurrentText(size);
        w->ui.multiEraAddrLine->setText(addr);
        const bool hangUp = fault == int(SimChip::Fault::Disconnect);
        w->ui.multiFwToutLine->setText(hangUp ? "30000" : "1000");
        QElapsedTimer took;
        took.start();
        w->FwThreadErase();
        waitReports(kChips);
        if (hangUp)
            QVERIFY2(took.elapsed() < 15000, qPrintable(QString::number(took.elapsed())));
        sims[1]->clearFaults();
        const int failing = report.isEmpty() ? 0 : 1;
        QCOMPARE(multiFailCount, failing);
        for (int i = 0; i < kChips; ++i) {
            const QString expected = sims[i]->portPath() + (i == 1 && failing ? report : QStringLiteral(": erase success"));
            QVERIFY2(multiReportList.contains(expected), qPrintable(multiReportList.join('\n')));
            if (i != 1 || !failing)
                QCOMPARE(sims[i]->flash(erased, data.size()), QByteArray(data.size(), '\xff'));
            if (kept >= 0)
                QCOMPARE(sims[i]->flash(kept, data.size()), data);
        }
        if (hangUp)  // the hung-up chip comes back for the next test
            restartSim(1);
    }

    // A chip gone between Connect and Erase: its worker cannot open the port.
    void portGoneBeforeTheRun()
    {
        const QString gone = sims[2]->portPath();
        QVERIFY(sims[2]->refuseOpens());
        w->ui.multiEraTypeBox->setCurrentText("4k");
        w->ui.multiEraAddrLine->setText("9000");
        w->FwThreadErase();
        waitReports(kChips);
        QVERIFY2(multiReportList.contains(gone + ": port open failed"), qPrintable(multiReportList.join('\n')));
        QCOMPARE(multiFailCount, 1);
        restartSim(2);
    }

    // A stopped worker says so in its report; its steps go to the debug output only.
    void stoppedWorkerAndTraces()
    {
        static QStringList traces;
        static QMutex mx;
        traces.clear();
        const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            QMutexLocker lock(&mx);
            traces << m;
        });
        sims[0]->clearLog();
        sims[0]->injectFault("er512", SimChip::Fault::Silence);
        multiport::FlashEraser eraser;
        eraser.setPortName(sims[0]->portPath());
        eraser.setEraseCmd(multiport::eraseCommand("512k", ""));
        eraser.setTimeoutCount(60000);
        QString report;
        connect(&eraser, &multiport::Worker::message, this, [&report](FW_REPORT r) { report = r.text; });
        eraser.start();
        QTRY_VERIFY_WITH_TIMEOUT(sims[0]->commands().contains("er5120 "), 10000);
        eraser.requestInterruption();
        QTRY_VERIFY_WITH_TIMEOUT(!report.isEmpty(), 10000);
        qInstallMessageHandler(old);
        sims[0]->clearFaults();
        QCOMPARE(report, sims[0]->portPath() + ": erase stopped!");
        QMutexLocker lock(&mx);
        QVERIFY2(traces.contains("erase before"), qPrintable(traces.join('|')));
        QVERIFY(!logText().contains("erase before"));
    }

    // A worker that does not answer the stop request (stuck in a call that cannot be
    // interrupted) is let go after the limit instead of holding the close forever.
    void stuckWorkerIsLetGo()
    {
        struct Stuck : multiport::Worker {
            QSemaphore entered, release;
            void run() override
            {
                entered.release();
                release.acquire();  // deaf to requestInterruption
            }
            FW_REPORT work(BootLink &) override { return FW_REPORT(); }
        };
        QObject owner;
        QPointer<Stuck> stuck = new Stuck;
        stuck->setParent(&owner);
        stuck->start();
        stuck->entered.acquire();
        // A guard so that a close that waits for ever still ends the test, as a failure.
        QTimer::singleShot(20000, [stuck] {
            if (stuck)
                stuck->release.release();
        });
        QCOMPARE(multiport::stopWorkers({QPointer<multiport::Worker>(stuck.data())}, 200), 1);
        QVERIFY(stuck);
        QVERIFY(stuck->isRunning());
        QVERIFY(!stuck->parent());
        stuck->release.release();
        QVERIFY(stuck->wait(10000));
        delete stuck.data();
    }

    // Closing the window while the workers wait for silent chips stops them at once.
    void closeDuringRun()
    {
        auto *win = new Velmora;
        win->SetGuiMode(false);
        connectPorts(win);
        win->ui.baseAddrLineEdit->setText("1FFF4000");
        win->ui.multiFwAddrLine->setText("9000");
        win->ui.multiHexFileLine->setText(imagePath);
        win->ui.multiFwToutLine->setText("60000");
        for (auto &s : sims)
            s->injectFault("cpnum", SimChip::Fault::Silence);
        win->FwThreadWrite();
        QTest::qWait(300);
        QElapsedTimer t;
        t.start();
        delete win;
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        for (auto &s : sims)
            s->clearFaults();
    }
};

QTEST_MAIN(TestMultiPort)
#include "test_multiport.moc"
