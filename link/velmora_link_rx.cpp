// The receive monitor and the UART debug page display.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMetaMethod>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextBrowser>
#include <QTimer>
#include <QtDebug>

#include "app/velmora.h"
#include "link/bootlink.h"
#include "hci/parsingsetting.h"
#include "link/rxmonitor.h"

void Velmora::ReceiveMoniter()
{
    // One pass at a time: a notification raised while a pass collects, or while its log
    // lines let events run, leaves its bytes in the port for the pass that follows this
    // one. A second pass inside the first would put its bytes into the ring and the log
    // ahead of the first one's.
    if (rxPassRunning)
        return;
    TakeReceivedBurst();
    // Bytes that came during the pass went into the port's buffer without a
    // notification of their own.
    if (serialPort.isOpen() && serialPort.bytesAvailable() > 0)
        QTimer::singleShot(0, this, &Velmora::ReceiveMoniter);
}

void Velmora::TakeReceivedBurst()
{
    rxPassRunning = true;
    const auto passEnds = qScopeGuard([this] { rxPassRunning = false; });
    QByteArray chunk = RxMonitor::collectBurst(&serialPort);
    if (chunk.isEmpty())
        return;
    if (!RxMonitor::stripEcho(chunk))
        return;

    ShowRxOnDebugPage(chunk);

    if (waitingReply) {
        replyRing.pushAll(chunk);
        if (quickRfAutoMode && ui.rfModeComboBox->currentText() == QLatin1String("RX_AUTO")) {
            while (ParseDtmReply()) {
            }
        } else {
            AppendRxData(chunk);
        }
        return;
    }
    if (cliMode) {
        util.WriteLogLine(ui, RxMonitor::asciiText(chunk), ui.logger->palette().color(QPalette::Text));
        return;
    }
    const QTime now = QTime::currentTime();
    if (rxLogTime.isNull() || now > rxLogTime)
        util.AppendColorLog(ui, QStringLiteral("UART RX : "), colorRx);
    rxLogTime = now.addSecs(1);
    if (ui.dbgMonitorCheckBox->isChecked()) {
        // A burst longer than the ring's free room (a busy window reads late) goes in by
        // parts, decoded between them: pushed whole, its first bytes would push out the
        // packet header the decoder frames the rest with.
        for (int at = 0; at < chunk.size();) {
            const int room = qMax(1, RingBuffer::kSlots - 1 - replyRing.count());
            replyRing.pushAll(chunk.mid(at, room));
            at += room;
            RunRxDecoder();
        }
        return;
    }
    const QString format = ui.dbgFilterComboBox->currentText();
    if (format == QLatin1String("HEX") || format == QLatin1String("ASCII"))
        util.WriteLogLine(ui, RxMonitor::debugChunkText(chunk, format), colorRx);
}

void Velmora::AppendRxData(const QByteArray &chunk) { RxMonitor::appendReply(chunk, &logSink()); }

bool Velmora::ParseDtmReply()
{
    if (replyRing.count() < 2)
        return false;
    const quint8 b0 = replyRing.peekAt(0);
    const quint8 b1 = replyRing.peekAt(1);
    // Taken before the line is logged: logging lets events run.
    replyRing.read(2);
    util.AppendColorLog(ui,
                        tr("response: %1").arg(QStringLiteral("%1 %2").arg(b0, 2, 16, QLatin1Char('0')).arg(b1, 2, 16, QLatin1Char('0'))),
                        QColor(3, 35, 154));
    if (b0 & 0x80) {
        const int value = (b0 & 0x7F) * 256 + b1;
        switch (dtmReplyCount % 4) {
        case 0:
            ui.countLineEdit->setText(QString::number(value));
            break;
        case 1:
            ui.foffLineEdit->setText(QString::number(value - 512));
            break;
        case 2:
            ui.rssiLineEdit->setText(QString::number(-value));
            break;
        default:
            ui.carrSensLineEdit->setText(QString::number(value));
            break;
        }
        ++dtmReplyCount;
    }
    return true;
}

void Velmora::RunRxDecoder()
{
    qDebug() << "serial port triggered";
    const bool dtm = ui.cfgFileComboBox->currentText().toLower().contains(QLatin1String("test"));
    const char *name = dtm ? "DecodeDtmEvent()" : "DecodeHciPacket()";
    const int index = metaObject()->indexOfMethod(name);
    if (index < 0)
        return;  // the decoders are not part of this build
    const QMetaMethod m = metaObject()->method(index);
    // Each call takes at least one byte or returns false, so the loop ends.
    for (;;) {
        bool more = false;
        if (!m.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(bool, more)) || !more)
            break;
    }
}

void Velmora::ShowRxOnDebugPage(const QByteArray &chunk)
{
    const int size = ui.uartRxFeedLine->text().toInt();
    if (size == 0) {
        const QString text = RxMonitor::debugChunkText(chunk, ui.dbgFilterComboBox_debug->currentText());
        // The clock without the local time: that costs a time-zone look-up on every chunk.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const bool newBlock = now > rxDebugUntilMs || rxHeaderPending;
        AddToDebugPage(text, QStringLiteral("[Rx]"), newBlock);
        rxHeaderPending = false;
        rxDebugUntilMs = now + 1000;
        return;
    }
    debugRxRing.pushAll(chunk);
    PrintRxChunks();
}

void Velmora::PrintRxChunks()
{
    const int interval = ui.uartRxTimeout->text().toInt();
    const int size = ui.uartRxFeedLine->text().toInt();
    const bool hex = ui.dbgFilterComboBox_debug->currentText() == QLatin1String("HEX");
    if (size > 0 && debugRxRing.count() > size) {
        const int k = debugRxRing.count() / size;
        for (int i = 0; i < k; ++i)
            PrintDebugBlock(debugRxRing.read(size), QStringLiteral("[Rx]"), hex);
    }
    if (rxDebugTimer) {
        rxDebugTimer->stop();
        rxDebugTimer->setInterval(qMax(0, interval));
        rxDebugTimer->start();
    }
}

void Velmora::PrintRxDebugInfo()
{
    if (rxDebugTimer)
        rxDebugTimer->stop();
    const bool hex = ui.dbgFilterComboBox_debug->currentText() == QLatin1String("HEX");
    if (debugRxRing.isEmpty())
        return;
    PrintDebugBlock(debugRxRing.readAll(), QStringLiteral("[Rx]"), hex);
}

void Velmora::PrintDebugBlock(const QByteArray &data, const QString &tag, bool hex)
{
    AddToDebugPage(RxMonitor::debugBlockText(data, hex), tag, true);
}

void Velmora::AddToDebugPage(const QString &text, const QString &tag, bool newBlock)
{
    // The page is bounded: the oldest lines go first. (Setting the bound clears the
    // document's undo history, which costs: only where it is not set yet.)
    QTextDocument *page = ui.debugger->document();
    if (page->maximumBlockCount() != RxMonitor::kDebugPageMaxLines)
        page->setMaximumBlockCount(RxMonitor::kDebugPageMaxLines);
    // While an operation awaits the chip's answers the page is drawn at the next turn of
    // the event loop, not between an answer and the command that follows it.
    if (waitingReply)
        util.QueueDebugPage(ui, text, tag, newBlock);
    else
        util.AppendDebugPage(ui, text, tag, newBlock);
}

void Velmora::ClearRxBuffer()
{
    // The rest of an over-long packet counts from the ring's old head: it goes with it,
    // or a stray byte with a bogus length would swallow the packets received after.
    replyRing.clear();
    hciSkipPending = 0;
}

void Velmora::ClearRxBufferAsked()
{
    // The ring holds what a running operation (a quick RF read) waits for: a tab switch or
    // the log's Clear leaves it to it, and the ring's own Clear button says why it did not.
    if (sender() == ui.bufClearButton) {
        const Dispatcher::Hold hold(dispatcher, QStringLiteral("ClearRxBuffer"), logSink());
        if (hold)
            ClearRxBuffer();
        return;
    }
    if (!dispatcher.Busy())
        ClearRxBuffer();
}

void Velmora::ChangeParsingSetting(bool leFeature, bool description)
{
    showLeFeature = leFeature;
    showDescription = description;
}

void Velmora::CopyAction()
{
    // The context menu's "Copy" carries its view; the Edit menu copies from the view
    // that has the focus, or else from the log.
    QTextBrowser *view = nullptr;
    if (auto *action = qobject_cast<QAction *>(sender()))
        view = qobject_cast<QTextBrowser *>(action->data().value<QObject *>());
    if (!view)
        view = qobject_cast<QTextBrowser *>(QApplication::focusWidget());
    if (!view)
        view = ui.logger;
    QClipboard *cb = clipboard ? clipboard : QApplication::clipboard();
    const QString text = view->textCursor().selection().toPlainText();
    if (!text.isEmpty())
        cb->setText(text);
}

void Velmora::PasteAction()
{
    QClipboard *cb = clipboard ? clipboard : QApplication::clipboard();
    const QString text = cb->text();
    QWidget *focus = QApplication::focusWidget();
    // A combo box's text is typed into its own line edit, which holds the focus.
    auto *box = qobject_cast<QComboBox *>(focus);
    if (!box && focus)
        box = qobject_cast<QComboBox *>(focus->parentWidget());
    if (box && box->isEditable()) {
        box->setCurrentText(box->currentText() + text);  // appended, wherever the cursor is
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(focus))
        edit->insert(text);
}

void Velmora::SetParsingConfig()
{
    // A modal dialog would stall the wait of an operation in progress.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("SetParsingConfig"), logSink());
    if (!hold)
        return;
    auto *dialog = new ParsingSetting(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->exec();
}
