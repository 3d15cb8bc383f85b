// Keyboard and mouse behaviour the widgets' own classes lack: Return sends, Up/Down walk
// the command history, clicks refresh lists before they open, double-clicks on path
// fields choose files, and double-clicks on the status bar flip to the UART debug page.
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTime>

#include "app/velmora.h"
#include "hci/parsingsetting.h"
#include "image/intelhex.h"

namespace {

// Compares by port name and position, so the same ports in another order count as a change; two
// empty lists are equal. Only the name is looked at: a port whose other details changed under the
// same name does not refresh the list.
bool SamePorts(const QList<QSerialPortInfo> &a, const QList<QSerialPortInfo> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].portName() != b[i].portName())
            return false;
    }
    return true;
}

// Compares absolute paths in order. A file edited in place still counts as the same, since neither
// its size nor its date is checked.
bool SameFiles(const QFileInfoList &a, const QFileInfoList &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].absoluteFilePath() != b[i].absoluteFilePath())
            return false;
    }
    return true;
}

// The type test has to come first: the cast is valid only for key events, and the && keeps it from
// running on others.
bool IsKey(QEvent *event, int key)
{
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == key;
}

}  // namespace

// A fileChooser, when set, stands in for the dialog, so callers get their path the same way with
// or without a window to click in.
QString Velmora::ChooseFile(const QString &filter)
{
    if (fileChooser)
        return fileChooser(filter);
    return Utility::OpenFileDialog(0, filter);
}

// How a refusal names the file choice of a field: "ChooseFile appHexFileLineEdit".
QString Velmora::ChooserName(const QObject *field)
{
    return QStringLiteral("ChooseFile ") + field->objectName();
}

// The index of the type box decides whether a dialog opens and with which filter. Index 0 works in
// every row; 2 to 5 only where firstRow is true; any other choice leaves all three widgets
// untouched. The path field takes whatever comes back, so an empty path empties it.
void Velmora::ChooseResourceFile(QLineEdit *pathField, QComboBox *typeBox, QLineEdit *addrField,
                                 bool firstRow)
{
    const int type = typeBox->currentIndex();
    if (type == 0) {
        const QString path = ChooseFile(QStringLiteral("*.bin;;*.hex"));
        pathField->setText(path);
        addrField->setEnabled(true);
        if (path.isEmpty())
            return;
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("bin")) {
            addrField->setReadOnly(false);
        } else if (suffix == QLatin1String("hex")) {
            // Intel HEX records carry their own addresses, so a typed start address is dropped and
            // locked out. A .bin has none and needs the field open; any other suffix leaves the
            // lock as it was.
            addrField->setReadOnly(true);
            addrField->clear();
        }
    } else if (firstRow && (type == 2 || type == 3 || type == 4)) {
        const QString path = ChooseFile(QStringLiteral("*.bin"));
        pathField->setText(path);
        addrField->setEnabled(true);
        if (!path.isEmpty() && QFileInfo(path).suffix().toLower() == QLatin1String("bin"))
            addrField->setReadOnly(false);
    } else if (firstRow && type == 5) {
        const QString path = ChooseFile(QStringLiteral("*.hexo"));
        pathField->setText(path);
        if (!path.isEmpty() && QFileInfo(path).suffix().toLower() == QLatin1String("hexo"))
            addrField->setReadOnly(false);
    }
}

// Runs once per double-click on the status bar. From page 0 the count goes 1, 2, 3 and page 1
// opens with the count set to -3; three more give -2, -1, 0 and page 0 returns.
void Velmora::ToggleDebugPage()
{
    const QTime now = QTime::currentTime();
    // After a pause of two seconds or more the count restarts from the page on show: 0 for page 0,
    // -3 for page 1. Either way three double-clicks are needed again, and earlier stray ones do
    // not add up.
    if (debugToggleTime.isValid() && now >= debugToggleTime.addSecs(2))
        debugToggleCount = ui.stackedDebugger->currentIndex() * -3;
    ++debugToggleCount;
    debugToggleTime = now;
    if (debugToggleCount == 0)
        ui.stackedDebugger->setCurrentIndex(0);
    if (debugToggleCount == 3) {
        debugToggleCount = -3;
        ui.stackedDebugger->setCurrentIndex(1);
    }
}

// Returning true ends the event here and the widget never sees it; false lets the widget handle it
// as usual. A branch that swallows a mouse press must therefore do itself what the press would
// have done, such as opening the popup.
bool Velmora::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();

    if (watched == ui.uartPortComboBox) {
        if (type != QEvent::MouseButtonPress)
            return false;
        const QList<QSerialPortInfo> now = RefreshPortList();
        // With nothing new the press goes on to the combo box, which opens its own popup.
        if (SamePorts(now, portInfoList))
            return false;
        portInfoList = now;
        UpdatePortToolTip();
        ui.uartPortComboBox->showPopup();
        return true;
    }
    if (watched == ui.cfgFileComboBox) {
        if (type != QEvent::MouseButtonPress)
            return false;
        const QFileInfoList now = FindSysFile();
        // Stands before the comparison, so the note comes on each press that finds no files, even
        // when the list was already empty.
        if (now.isEmpty())
            NoteNoSysFiles();
        if (SameFiles(now, sysFileList))
            return false;
        sysFileList = now;
        ShowSysFile();
        ui.cfgFileComboBox->showPopup();
        return true;
    }
    if (watched == ui.cmdLineEdit || watched == ui.cmdComboBox) {
        // Both widgets are handled as combo boxes, cmdLineEdit included despite its name. The cast
        // is unchecked, so changing either one's type in the form means changing this branch.
        auto *box = static_cast<QComboBox *>(watched);
        if (IsKey(event, Qt::Key_Return)) {
            if (watched == ui.cmdLineEdit)
                DeviceSend();
            else
                WriteCmdAction();
            return true;
        }
        if (IsKey(event, Qt::Key_Up)) {
            // Up moves to higher indexes and Down to lower ones. Down from index 0 sets -1, which
            // Qt takes as no current item; Up from there returns to 0.
            box->setCurrentIndex(box->currentIndex() + 1);
            return true;
        }
        if (IsKey(event, Qt::Key_Down)) {
            box->setCurrentIndex(box->currentIndex() - 1);
            return true;
        }
    }
    if (watched == ui.dbgMonitorCheckBox && parsingSettingDlg) {
        if (type == QEvent::HoverEnter) {
            parsingSettingDlg->move(ui.dbgMonitorCheckBox->mapToGlobal(QPoint(-12, -60)));
            parsingSettingDlg->show();
            return true;
        }
        if (type == QEvent::HoverLeave) {
            // The pointer gets 50 ms to travel from the check box onto the dialog. Only if it is
            // not there afterwards does the dialog hide; otherwise its settings could not be
            // reached.
            Utility::DelayMs(50);
            if (!parsingSettingDlg->geometry().contains(QCursor::pos()))
                parsingSettingDlg->hide();
            return true;
        }
    }
    if (watched == ui.uartTxLineEdit) {
        if (type == QEvent::MouseButtonDblClick) {
            if (ui.uartTxBox->currentText().startsWith(QLatin1String("FILE"))) {
                // The hold lasts until the end of this block and so covers the whole time the
                // chooser is open. If it is refused, the field keeps its text.
                const Dispatcher::Hold hold(dispatcher, ChooserName(watched), logSink());
                if (hold)
                    ui.uartTxLineEdit->setText(ChooseFile(QStringLiteral("*.*")));
            }
            return true;
        }
        if (IsKey(event, Qt::Key_Return)) {
            UartDebugSend();
            return true;
        }
    }
    if (type == QEvent::MouseButtonDblClick) {
        if (watched == ui.hexFileLineEdit) {
            // The part list is what a running write sends.
            const Dispatcher::Hold hold(dispatcher, QStringLiteral("ChooseHexFile"), logSink());
            if (!hold)
                return true;
            const QString path = ChooseFile(QStringLiteral("*.hexf;;*.hexo;;*.*hex"));
            ui.hexFileLineEdit->setText(path);
            const HexReadResult read = readHexFile(path);
            // The part list is replaced even when reading fails, so it always belongs to the path
            // now in the field, not to the file before it.
            hexPackList = read.parts;
            if (!read.ok())
                util.AppendColorLog(ui, read.error, colorError);
            ui.hexParser->setText(GetHexFlashPack(path));
            return true;
        }
        if (watched == ui.batchCfgLine) {
            // The pack's loader holds the window itself and asks for a file when the field
            // is empty: emptied only when it may run, a refused load leaves the path.
            if (!dispatcher.Busy())
                ui.batchCfgLine->clear();
            GetFlashCfgPack();
            return true;
        }
        if (watched == ui.statusbar) {
            ToggleDebugPage();
            return true;
        }
        // Ties each path field to the type box and address field of its own row. A new row must
        // also go into fileFields below, or its double-click is passed on before this table is
        // searched.
        const struct {
            QLineEdit *path;
            QComboBox *type;
            QLineEdit *addr;
        } resourceRows[] = {
            {ui.hexFileLineEdit_9, ui.hexTypeBox_9, ui.startAddrLineEdit_9},
            {ui.hexFileLineEdit_10, ui.hexTypeBox_10, ui.startAddrLineEdit_10},
            {ui.hexFileLineEdit_11, ui.hexTypeBox_11, ui.startAddrLineEdit_11},
            {ui.hexFileLineEdit_12, ui.hexTypeBox_12, ui.startAddrLineEdit_12},
        };
        const QList<QObject *> fileFields = {ui.bootHexFileLineEdit, ui.appHexFileLineEdit, ui.hexFileLineEdit_4,
                                             ui.hexFileLineEdit_9,   ui.hexFileLineEdit_10, ui.hexFileLineEdit_11,
                                             ui.hexFileLineEdit_12,  ui.multiHexFileLine};
        if (!fileFields.contains(watched))
            return false;
        // These fields open a file dialog. Its event loop runs above the wait of an
        // operation in progress, which could not go on until the dialog closed: the
        // choice is refused while anything holds the window, and the field stays.
        const Dispatcher::Hold hold(dispatcher, ChooserName(watched), logSink());
        if (!hold)
            return true;
        if (watched == ui.bootHexFileLineEdit) {
            ui.bootHexFileLineEdit->setText(ChooseFile(QStringLiteral("*.*hex")));
        } else if (watched == ui.appHexFileLineEdit) {
            ui.appHexFileLineEdit->setText(ChooseFile(QStringLiteral("*.*hex;;*.hex16;;*.ihex16")));
        } else if (watched == ui.hexFileLineEdit_4) {
            // This row alone passes true and so offers the types at index 2 to 5; the rows of the
            // table open a dialog only for index 0.
            ChooseResourceFile(ui.hexFileLineEdit_4, ui.hexTypeBox_4, ui.startAddrLineEdit_4, true);
        } else if (watched == ui.multiHexFileLine) {
            const QString path = ChooseFile(QStringLiteral("*.hex"));
            ui.multiHexFileLine->setText(path);
            ShowMultiImage();
        } else {
            for (const auto &row : resourceRows) {
                if (watched == row.path)
                    ChooseResourceFile(row.path, row.type, row.addr, false);
            }
        }
        return true;
    }
    if (watched == ui.rfPowerSlider && type == QEvent::MouseButtonPress) {
        ui.rfFreqOffBox->setCurrentIndex(0);
        // The press must still reach the slider, or it could not be dragged.
        return false;
    }
    if (watched == ui.rfPresetComboBox && type == QEvent::MouseButtonPress) {
        // Reloaded on every press without a comparison, and before the popup opens, so that it
        // shows the fresh list.
        LoadRfPresetList();
        ui.rfPresetComboBox->showPopup();
        return true;
    }
    return false;
}
