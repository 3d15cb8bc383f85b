// The window's side of multi-port writing: the port table, Connect, Erase and Write,
// and the count of the workers' reports. The workers themselves are flash/multiport.h.
#include <QComboBox>
#include <QMessageBox>
#include <QSerialPort>

#include "app/velmora.h"
#include "flash/multiport.h"

namespace {

const QColor kDarkBlue(3, 35, 154);
constexpr int kMultiPortRows = 16;

QString cellText(QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *it = t->item(row, column);
    return it ? it->text().trimmed() : QString();
}

QStringList registerCells(QTableWidget *t, int row)
{
    return {cellText(t, row, 1), cellText(t, row, 2), cellText(t, row, 3), cellText(t, row, 4)};
}

}  // namespace

QComboBox *Velmora::MultiPortBox(int row) const
{
    return qobject_cast<QComboBox *>(ui.multiRegTable->cellWidget(row, 0));
}

void Velmora::ResetMultiPortTable()
{
    QTableWidget *t = ui.multiRegTable;
    t->clearContents();
    Utility::SetTableCell(t, 0, 0, QStringLiteral("ALL"), Qt::AlignCenter);
    QStringList names;
    for (const QSerialPortInfo &info : RefreshPortList())
        names << info.portName();
    for (int r = 1; r <= kMultiPortRows && r < t->rowCount(); ++r) {
        auto *box = new QComboBox();
        // A port can also be named by its device path, typed into the box: wide enough
        // for "/dev/ttyUSB0" and "COM10" whatever the system lists.
        box->setEditable(true);
        box->setMinimumContentsLength(int(qstrlen("/dev/ttyUSB0")));
        box->addItem(QString());
        box->addItems(names);
        t->setCellWidget(r, 0, box);
    }
    // The column took its width from what it held while it was emptied: sized to these
    // boxes, a device path shows whole, not cut at the front.
    t->resizeColumnToContents(0);
}

bool Velmora::MultiPortWorking() const
{
    for (const auto &w : multiWorkers)
        if (w && !w->isFinished())
            return true;
    return false;
}

QString Velmora::MultiPortRun() const
{
    // A run lasts until its last report is shown: a worker that has ended may still have
    // its report on the way, and a new run would count it among its own.
    return MultiPortWorking() || multiReportsPending > 0 || multiReportShowing ? multiRunName : QString();
}

bool Velmora::MultiPortBusy()
{
    if (MultiPortRun().isEmpty()) {
        multiWorkers.clear();
        return false;
    }
    util.AppendColorLog(ui,
                        MultiPortWorking() ? QStringLiteral(" Error:Multi-port workers are still running!")
                                           : QStringLiteral(" Error:The reports of the last multi-port run are still being shown!"),
                        colorError);
    return true;
}

void Velmora::MultiFwConnect()
{
    // The port list is what a run counts its reports against: nothing else of the window
    // runs while it is made.
    if (MultiPortBusy())
        return;
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("MultiFwConnect"), logSink());
    if (!hold)
        return;
    util.AppendLog(ui, QStringLiteral("Send connect command!"));
    multiPortNames.clear();
    multiPortRows.clear();
    bool rateOk = false;
    const int rate = ui.multiBaudRateBox->currentText().trimmed().toInt(&rateOk, 10);
    if (!rateOk || rate <= 0) {
        util.AppendColorLog(ui, QStringLiteral(" Error:Baud rate is not valid!"), colorError);
        return;
    }
    const QString parity = ui.multiParityBox->currentText();
    bool allOpened = true;
    for (int r = 1; r <= kMultiPortRows && r < ui.multiRegTable->rowCount(); ++r) {
        QComboBox *box = MultiPortBox(r);
        const QString name = box ? box->currentText().trimmed() : QString();
        if (name.isEmpty())
            continue;
        if (multiPortNames.contains(name)) {
            util.AppendColorLog(ui, name + QStringLiteral(" open repeatedly!"), colorError);
            allOpened = false;
            continue;
        }
        // Connect checks that the port opens with the page's settings and closes it
        // again: each worker opens its own port on its own thread.
        QSerialPort port;
        port.setPortName(name);
        port.setBaudRate(rate);
        port.setStopBits(ui.multiStopBitsBox->currentText().trimmed() == QLatin1String("2") ? QSerialPort::TwoStop
                                                                                            : QSerialPort::OneStop);
        port.setParity(parity == QLatin1String("Even")  ? QSerialPort::EvenParity
                       : parity == QLatin1String("Odd") ? QSerialPort::OddParity
                                                        : QSerialPort::NoParity);
        if (!port.open(QIODevice::ReadWrite)) {
            util.AppendColorLog(ui, name + QStringLiteral(" open failed!"), colorError);
            allOpened = false;
            continue;
        }
        port.close();
        multiPortNames << name;
        multiPortRows << r;
    }
    if (allOpened && !multiPortNames.isEmpty())
        util.AppendColorLog(ui, QStringLiteral("All serial ports work fine!"), colorSuccess);
}

QString Velmora::BuildEraseCommand()
{
    const QString size = ui.multiEraTypeBox->currentText();
    const QString cmd = multiport::eraseCommand(size, ui.multiEraAddrLine->text());
    if (cmd.isEmpty())
        util.ShowMessage(QMessageBox::Warning, QStringLiteral("Please write the address to erase"));
    return cmd;
}

multiport::Image Velmora::ShowMultiImage()
{
    // The page's own fields only: what another page's run address says does not matter.
    multiport::Image img = multiport::readImage(ui.multiHexFileLine->text(), ui.multiFwAddrLine->text());
    ui.multiHexParser->setText(img.summary);
    return img;
}

bool Velmora::BuildWriteJob(multiport::FwWriteJob *job)
{
    const multiport::Image img = ShowMultiImage();
    if (!img.error.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral(" Error:") + img.error, kDarkBlue);
        return false;
    }
    hexPackList = img.parts;
    const QString core = ui.multiHexTypeBox->currentText();
    const QString prefix = core == QLatin1String("M0")   ? QStringLiteral("cp")
                           : core == QLatin1String("M4") ? QStringLiteral("ap")
                                                         : QString();
    *job = multiport::buildWriteJob(img.parts, prefix, img.flashStart);
    return true;
}

bool Velmora::MultiPortReady()
{
    if (multiPortNames.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral(" Error:No port connected! Press Connect first."), colorError);
        return false;
    }
    multiReportList.clear();
    multiSuccessCount = 0;
    multiFailCount = 0;
    return true;
}

void Velmora::StartMultiPortWorker(multiport::Worker *w, const QString &port)
{
    w->setPortName(port);
    w->setTimeoutCount(ui.multiFwToutLine->text().trimmed().toInt());
    connect(w, &QThread::finished, w, &QObject::deleteLater);
    connect(w, &multiport::Worker::message, this, &Velmora::receiveMessage);
    multiWorkers << w;
    ++multiReportsPending;
    w->start();
}

void Velmora::FwThreadErase()
{
    if (MultiPortBusy())
        return;
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("FwThreadErase"), logSink());
    if (!hold || !MultiPortReady())
        return;
    const QString cmd = BuildEraseCommand();
    if (cmd.isEmpty())
        return;
    multiRunName = QStringLiteral("FwThreadErase");
    for (const QString &port : qAsConst(multiPortNames)) {
        auto *w = new multiport::FlashEraser(this);
        w->setEraseCmd(cmd);
        StartMultiPortWorker(w, port);
    }
    util.AppendLog(ui, QStringLiteral("start flash erase thread"));
}

void Velmora::FwThreadWrite()
{
    // The image goes into the window's shared part list, which a write on the main port
    // may be sending.
    if (MultiPortBusy())
        return;
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("FwThreadWrite"), logSink());
    if (!hold || !MultiPortReady())
        return;
    multiport::FwWriteJob job;
    if (!BuildWriteJob(&job))
        return;
    const QStringList allRow = registerCells(ui.multiRegTable, 0);
    // Every cell goes into the chips' command lines as it stands: all are judged before
    // a port is opened.
    QString problem = multiport::regCellsProblem(allRow, QStringLiteral("ALL"));
    for (int i = 0; i < multiPortNames.size() && problem.isEmpty(); ++i) {
        const int row = multiPortRows.value(i);
        problem = multiport::regCellsProblem(registerCells(ui.multiRegTable, row), QString::number(row));
    }
    if (!problem.isEmpty()) {
        util.AppendColorLog(ui, problem, colorError);
        return;
    }
    multiRunName = QStringLiteral("FwThreadWrite");
    for (int i = 0; i < multiPortNames.size(); ++i) {
        multiport::FwWriteJob own = job;
        own.regCmds = multiport::regCommands(allRow, registerCells(ui.multiRegTable, multiPortRows.value(i)));
        auto *w = new multiport::FlashWriter(this);
        w->setJob(own);
        StartMultiPortWorker(w, multiPortNames.at(i));
    }
    util.AppendLog(ui, QStringLiteral("start flash write thread"));
}

void Velmora::receiveMessage(FW_REPORT report)
{
    // One report at a time: a report (or a click) arriving while the log shows another
    // would count on the shared totals and test the end of the run a second time.
    multiReportsQueued << report;
    if (multiReportShowing)
        return;
    multiReportShowing = true;
    while (!multiReportsQueued.isEmpty()) {
        ShowMultiReport(multiReportsQueued.takeFirst());
        // Only now, with the report whole in the log, may the next run start.
        multiReportsPending = qMax(0, multiReportsPending - 1);
    }
    multiReportShowing = false;
}

void Velmora::ShowMultiReport(const FW_REPORT &report)
{
    if (report.flag)
        ++multiSuccessCount;
    else
        ++multiFailCount;
    multiReportList << report.text;
    // What this report shows is settled before its first line lets anything run.
    const QString totals = QStringLiteral("Total/ Success/ Failed: %1/%2/%3")
                               .arg(multiPortNames.size())
                               .arg(multiSuccessCount)
                               .arg(multiFailCount);
    const bool endsFailedRun = multiSuccessCount + multiFailCount == multiPortNames.size() && multiFailCount > 0;
    const QStringList failures = multiReportList;
    util.AppendLog(ui, totals);
    if (endsFailedRun) {
        for (const QString &t : failures)
            util.AppendColorLog(ui, t, colorError);
    }
}
