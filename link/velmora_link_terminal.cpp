// The terminal command line of the RF_CMD tab and the UART debug page's sender. The
// encodings are link/terminal.h's; here the window reads its fields, writes, logs.
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalBlocker>

#include "app/delay.h"
#include "app/velmora.h"
#include "app/wholefile.h"
#include "link/terminal.h"

// ---- terminal command line ----------------------------------------------------------

void Velmora::DeviceSend()
{
    // Refused before the boxes below, which would stall a running operation's waits.
    if (dispatcher.Refuses(QStringLiteral("Send"), logSink()))
        return;
    if (!serialPort.isOpen()) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Device not connected"));
        return;
    }
    const QString line = ui.cmdLineEdit->currentText();
    if (line.isEmpty()) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Please input the data"));
        return;
    }
    const Terminal::LineKind kind = Terminal::KindOf(line);
    if (kind == Terminal::LineKind::Unknown) {
        util.AppendColorLog(ui, QStringLiteral("SEND CMD ERR!!!!"), colorError);
        return;
    }
    if (!dispatcher.BeginSend(QStringLiteral("Send"), logSink()))
        return;
    // Only a line that went out joins the history: one refused for its tokens or not
    // taken by the port stays in the field, to be mended or sent again.
    int result = 1;
    switch (kind) {
    case Terminal::LineKind::Uarth:
        result = SendUarthLine(line);
        break;
    case Terminal::LineKind::Uarta:
        result = SendUartaLine(line, true);
        break;
    case Terminal::LineKind::Uartb:
        result = SendUartbLine(line, true);
        break;
    case Terminal::LineKind::Uartf:
        result = SendUartfLine(line);
        break;
    default:
        result = SendCliLine(line);
        break;
    }
    dispatcher.EndSend();
    if (result == 0)
        UpdateCmdHistory(ui.cmdLineEdit);
}

int Velmora::SendUarthLine(const QString &line)
{
    const QString field = Terminal::ArgumentField(line);
    const Terminal::Encoded e = Terminal::Uarth(field);
    if (!e.ok()) {
        logSink().error(Terminal::NotSent(QStringLiteral("UARTH"), e.error));
        return 1;
    }
    const int r = SerialWrite(e.bytes, e.bytes.size(), true, true);
    if (r == 0)
        util.AppendColorLog(ui, QStringLiteral("UART TX HEX : ") + field.toUpper(), colorTx);
    return r;
}

int Velmora::SendUartfLine(const QString &line)
{
    const Terminal::Encoded e = Terminal::Uartf(Terminal::ArgumentField(line));
    if (!e.ok()) {
        logSink().error(Terminal::NotSent(QStringLiteral("UARTF"), e.error));
        return 1;
    }
    const int r = SerialWrite(e.bytes, e.bytes.size(), false, false);
    if (r == 0)
        util.AppendColorLog(ui, QStringLiteral("UART TX HEX : ") + Terminal::HexEcho(e.bytes), colorTx);
    return r;
}

int Velmora::SendUartbLine(const QString &line, bool logIt)
{
    const QString field = Terminal::ArgumentField(line);
    const Terminal::Encoded e = Terminal::Uartb(field);
    if (!e.ok()) {
        logSink().error(Terminal::NotSent(QStringLiteral("UARTB"), e.error));
        return 1;
    }
    const int r = SerialWrite(e.bytes, e.bytes.size(), false, true);
    if (logIt && r == 0)
        util.AppendColorLog(ui, QStringLiteral("UART TX ASCII: ") + field + QStringLiteral("\r\n"), colorTx);
    return r;
}

int Velmora::SendCliLine(const QString &line)
{
    // Judged whole before the first command goes: none of them is sent in part.
    const QString field = Terminal::ArgumentField(line);
    const Terminal::Encoded e = Terminal::Latin1(field);
    if (!e.ok()) {
        logSink().error(Terminal::NotSent(QStringLiteral("CLI"), e.error));
        return 1;
    }
    cliMode = true;
    int r = 0;
    for (const QString &command : Terminal::CliCommands(field))
        if ((r = SendCliCommand(command)) != 0)
            break;  // the commands after a failed one would not reach the chip either
    cliMode = false;
    return r;
}

int Velmora::SendCliCommand(const QString &command)
{
    // Part of a line SendCliLine judged whole: Latin-1 has a byte for each character.
    const QByteArray bytes = command.toLatin1();
    const int r = SerialWrite(bytes, bytes.size(), false, true);
    if (r != 0)
        return r;
    util.AppendLog(ui, QStringLiteral("[Tx]: ") + command);
    util.AppendLog(ui, QStringLiteral("[Rx]: "));
    delayMsWhileOpen(500, &serialPort);  // the chip's answer shows behind "[Rx]: " meanwhile
    return r;
}

void Velmora::UpdateCmdHistory(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    const QString current = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(Terminal::UpdatedHistory(items, current));
    box->setCurrentIndex(0);
}

// ---- UART debug page sender ---------------------------------------------------------

void Velmora::closeEvent(QCloseEvent *event)
{
    // Closing in the middle of an operation would cut it (a chip left half-written) and
    // leave the process holding the port while the cut run's waits ran out: the window
    // stays until it has ended. A debug-page send stops at its next write instead.
    const QString running = dispatcher.Current();
    if (!running.isEmpty() && running != QLatin1String("UartDebugSend")) {
        event->ignore();
        logSink().error(QStringLiteral(" Error:\"%1\" is still running: close the window once it has ended").arg(running));
        return;
    }
    windowClosing = true;  // ends a looped send that runs in a nested wait
    QMainWindow::closeEvent(event);
}

void Velmora::DebugNote(const QString &text) { util.AppendDebugPage(ui, text, QStringLiteral("[IN]"), true); }

bool Velmora::DebugSendPass(const QList<QByteArray> &writes, bool hex, int gapMs)
{
    for (const QByteArray &bytes : writes) {
        // An empty message is nothing to send (not even the line end some models take).
        if (!bytes.isEmpty() && SerialWrite(bytes, bytes.size(), hex, true) != 0) {
            DebugNote(QStringLiteral("Send failed!"));
            return false;
        }
        // A pause ends with the port: a chip gone is not waited for.
        if (gapMs >= 0 && !delayMsWhileOpen(gapMs, &serialPort)) {
            DebugNote(QStringLiteral("Send failed!"));
            return false;
        }
        if (windowClosing)
            return false;
    }
    return true;
}

void Velmora::UartDebugSend()
{
    if (dispatcher.Refuses(QStringLiteral("UartDebugSend"), logSink()))
        return;  // before the box below, which would stall a running operation's waits
    const QString content = ui.uartTxLineEdit->text().trimmed();
    if (content.isEmpty()) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Please input content!"));
        return;
    }
    // A second Send while one runs (its pauses let the button through) is refused.
    if (!dispatcher.BeginSend(QStringLiteral("UartDebugSend"), logSink()))
        return;
    // Field values below 0 count as 0: a negative pause would never end its wait.
    auto number = [](const QLineEdit *field) { return qMax(0, field->text().toInt()); };
    const QString mode = ui.uartTxBox->currentText();
    const bool fileMode = mode.startsWith(QLatin1String("FILE"));

    QByteArray fileBytes;
    Terminal::CommandFile commandFile;
    const bool commandMode = fileMode && mode.endsWith(QLatin1String("(CMD)"));
    if (fileMode) {
        const QString path = ui.uartTxLineEdit->text();
        if (!QFileInfo::exists(path)) {
            DebugNote(QStringLiteral("File does not exist!"));
            dispatcher.EndSend();
            return;
        }
        QString why;
        bool opened = false;
        // A command file is text of a few lines; a file sent as it stands at most an image.
        if (!WholeFile::read(path, &fileBytes, &why, &opened, commandMode ? ReadLimit::kText : ReadLimit::kImage)) {
            DebugNote(opened ? why : QStringLiteral("Can not open image file!"));
            dispatcher.EndSend();
            return;
        }
        if (commandMode) {
            commandFile = Terminal::ParseCommandFile(fileBytes);
            if (commandFile.badLine > 0) {
                DebugNote(QStringLiteral("Format Error! ") + QStringLiteral("Line: ") +
                          QString::number(commandFile.badLine) +
                          (commandFile.why.isEmpty() ? QString() : QStringLiteral(": ") + commandFile.why));
                dispatcher.EndSend();
                return;
            }
        }
    }

    int passes = 0;
    const int filePause = number(ui.uartTxLoopLine);
    for (;;) {
        bool ok = true;
        if (commandMode) {
            for (const Terminal::TimedMessage &m : commandFile.messages) {
                ok = DebugSendPass({m.bytes}, m.hex, -1);
                if (!ok)
                    break;
                if (!delayMsWhileOpen(m.pauseMs, &serialPort)) {
                    ok = false;
                    break;
                }
                if (windowClosing)
                    break;
            }
        } else if (fileMode) {
            const int size = number(ui.uartTxBatchSize);
            ok = DebugSendPass(Terminal::Batches(fileBytes, size), mode.endsWith(QLatin1String("(HEX)")),
                               size > 0 ? number(ui.uartTxBatchGap) : -1);
        } else {
            // Typed modes read their mode again at every pass.
            const QString typed = ui.uartTxBox->currentText();
            const bool hex = typed.endsWith(QLatin1String("HEX"));
            // One byte per blank-separated hex number, as the UARTH line reads it; text in
            // Latin-1, a character it has no byte for refused rather than sent as "?".
            const Terminal::Encoded e = hex ? Terminal::Uarth(content) : Terminal::Latin1(content);
            if (!e.ok()) {
                DebugNote(QStringLiteral("Not sent: ") + e.error);
                break;
            }
            const QByteArray &bytes = e.bytes;
            const int size = number(ui.uartTxBatchSize);
            ok = DebugSendPass(Terminal::Batches(bytes, size), hex, size > 0 ? number(ui.uartTxBatchGap) : -1);
        }
        if (!ok || windowClosing)
            break;
        DebugNote(QStringLiteral("Count: ") + QString::number(++passes));
        if (!delayMsWhileOpen(fileMode ? filePause : number(ui.uartTxLoopLine), &serialPort))
            break;
        if (!ui.uartTxLoopCkBox->isChecked() || windowClosing)
            break;
    }
    dispatcher.EndSend();
}
