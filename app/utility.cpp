#include "app/utility.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextStream>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

#include "app/delay.h"
#include "app/globals.h"
#include "app/platform.h"
#include "app/settingstext.h"
#include "ui_mainwindow.h"

// --- log view ------------------------------------------------------------------

// A log line lets the view draw, and received data, reports and timers run, but no
// click or key: the caller is in the middle of its work. Input waits for the next wait
// of an operation or the main loop, where the one-at-a-time rule (Dispatcher) judges it.
void Utility::LetEventsRun()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Utility::AppendLog(Ui_MainWindow &ui, const QString &text, bool reset)
{
    logHtml += QLatin1String("<br>");
    WriteLogLine(ui, text, ui.logger->palette().color(QPalette::Text), reset);
    LetEventsRun();
}

void Utility::AppendColorLog(Ui_MainWindow &ui, const QString &text, const QColor &color, bool reset)
{
    logHtml += QLatin1String("<br>");
    WriteLogLine(ui, text, color, reset);
    LetEventsRun();
}

void Utility::WriteLogLine(Ui_MainWindow &ui, const QString &text, const QColor &color, bool reset)
{
    WriteEntry(ui, text, color, reset, false);
}

void Utility::AppendQuietLog(Ui_MainWindow &ui, const QString &text, const QColor &color)
{
    logHtml += QLatin1String("<br>");
    WriteEntry(ui, text, color, false, true);
}

void Utility::WriteEntry(Ui_MainWindow &ui, const QString &given, const QColor &color, bool reset, bool quiet)
{
    // One entry, one line, in the view, the saved log and standard output alike.
    const QString text = LogText::Printable(given);
    if (!quiet)
        ShowPendingLog(ui);
    if (!guiMode)
        Platform::ConsoleLine(LogText::ConsoleEntry(text));

    QString line = text;
    if (ui.timeTickCheckBox->isChecked())
        line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) +
               QLatin1String(" - ") + line;
    QString saveError;
    const bool saved = !ui.logAutoSaveCheckBox->isChecked() || AutoSaveLogLine(ui, line, &saveError);

    QString entry = line;
    LogText::EscapeHtml(entry);
    LogText::ColorSpan(entry, color);
    // Window mode keeps at most ~202 entries; the view gets only the new entry (and
    // loses the oldest). In console mode the hidden view is filled only on demand.
    const bool showIt = guiMode || ui.logger->isVisible();
    // What the view lacks: a line break the caller added to the held text, and the entry.
    const QString newHtml = showIt && !reset ? logHtml.mid(viewHtmlLength) + entry : QString();
    const bool cut = LogText::Store(logHtml, lineCount, guiMode, entry, reset);
    if (!showIt) {
        logViewStale = true;
    } else if (quiet) {
        pendingView.append({newHtml, cut});
        viewHtmlLength = logHtml.size();
        ScheduleShowPending(ui);
    } else if (reset || !logView.Append(ui.logger->document(), newHtml, cut)) {
        SyncLogView(ui);
    } else {
        viewHtmlLength = logHtml.size();
        ui.logger->moveCursor(QTextCursor::End);
    }
    if (!reset && !quiet)
        LetEventsRun();
    // After the entry: the line that says why comes below the one that was not saved.
    if (!saved)
        StopLogFile(ui, saveError);
}

void Utility::ScheduleShowPending(Ui_MainWindow &ui)
{
    if (showScheduled)
        return;
    showScheduled = true;
    // The log view goes with the window, and with it this call.
    QTimer::singleShot(0, ui.logger, [this, &ui] { ShowPending(ui); });
}

void Utility::ShowPending(Ui_MainWindow &ui)
{
    showScheduled = false;
    ShowPendingLog(ui);
    ShowPendingDebugPage(ui);
}

void Utility::ShowPendingLog(Ui_MainWindow &ui)
{
    if (pendingView.isEmpty())
        return;
    const QList<PendingView> pieces = pendingView;
    pendingView.clear();
    for (const PendingView &p : pieces) {
        if (!logView.Append(ui.logger->document(), p.html, p.cut)) {
            SyncLogView(ui);
            return;
        }
    }
    ui.logger->moveCursor(QTextCursor::End);
}

void Utility::SyncLogView(Ui_MainWindow &ui)
{
    pendingView.clear();  // the whole held text goes in
    logView.Rebuild(ui.logger->document(), logHtml);
    viewHtmlLength = logHtml.size();
    ui.logger->moveCursor(QTextCursor::End);
    logViewStale = false;
}

void Utility::LogSeparator(Ui_MainWindow &ui)
{
    AppendLog(ui, QStringLiteral("*******************************"), false);
}

bool Utility::AutoSaveLogLine(Ui_MainWindow &ui, const QString &text, QString *error)
{
    if (logFilePath.isEmpty())
        return true;  // no log file started
    // Appended, every byte checked, owner-only, never through a link planted at its name.
    QString reason;
    const bool ok = Platform::AppendToFile(logFilePath, "\n" + text.toLocal8Bit(), &reason);
    if (!ok && error)
        *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(logFilePath), reason);
    const float kb = static_cast<float>(QFileInfo(logFilePath).size()) / 1024.0f;
    ui.logSizeLineEdit->setText(QString::number(kb, 'f', 1));
    return ok;
}

void Utility::StopLogFile(Ui_MainWindow &ui, const QString &reason)
{
    logFilePath.clear();
    ui.currentLogFileLineEdit->clear();
    ui.logSizeLineEdit->clear();
    {
        const QSignalBlocker blocker(ui.logAutoSaveCheckBox);
        ui.logAutoSaveCheckBox->setChecked(false);
    }
    // Unticked first: this line is not saved, so it cannot fail in its turn.
    if (!reason.isEmpty())
        AppendColorLog(ui, QStringLiteral(" Error:") + reason + QStringLiteral("; the log is no longer saved"),
                       colorError);
}

void Utility::ClearLog()
{
    lineCount = 0;
    logHtml = QLatin1String("");
    viewHtmlLength = 0;
    logView.Forget();
    logViewStale = false;
    pendingView.clear();
}

// --- UART debug page ---------------------------------------------------------------

QString Utility::TimeTag(const QString &label) { return TimeTag(label, QTime::currentTime()); }

QString Utility::TimeTag(const QString &label, const QTime &at)
{
    return at.toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + label + QLatin1String(" - ");
}

void Utility::AppendDebugPage(Ui_MainWindow &ui, const QString &text, const QString &label,
                              bool newLine)
{
    ShowPendingDebugPage(ui);
    AppendDebugPageTagged(ui, text, TimeTag(label), newLine);
}

void Utility::QueueDebugPage(Ui_MainWindow &ui, const QString &text, const QString &label, bool newLine)
{
    // Only the clock is read now: the local time (a time-zone look-up) and the tag's text
    // are made when the entry is shown.
    pendingDebug.append({text, label, QDateTime::currentMSecsSinceEpoch(), newLine});
    ScheduleShowPending(ui);
}

void Utility::ShowPendingDebugPage(Ui_MainWindow &ui)
{
    const QList<PendingDebug> entries = pendingDebug;
    pendingDebug.clear();
    for (const PendingDebug &e : entries)
        AppendDebugPageTagged(ui, e.text, TimeTag(e.label, QDateTime::fromMSecsSinceEpoch(e.atMs).time()), e.newLine);
}

void Utility::AppendDebugPageTagged(Ui_MainWindow &ui, const QString &text, const QString &tag, bool newLine)
{
    QTextBrowser *view = ui.debugger;
    QString t = text;
    if (newLine) {
        view->moveCursor(QTextCursor::End);
        view->insertPlainText(QStringLiteral("\n"));
        view->moveCursor(QTextCursor::End);
        t = tag + t;
    }
    static const QRegularExpression crlfRuns(QStringLiteral("(\r\n)+"));
    static const QRegularExpression crRuns(QStringLiteral("\r+"));
    static const QRegularExpression lfRuns(QStringLiteral("\n+"));
    t.replace(crlfRuns, QStringLiteral("\n"));
    t.replace(crRuns, QStringLiteral("\n"));
    if (ui.filterLineBox->isChecked())
        t.replace(lfRuns, QStringLiteral("\n"));
    while (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    if (t.contains(QLatin1Char('\n')))
        t = t.split(QLatin1Char('\n')).join(QLatin1Char('\n') + tag);
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(t);
    view->moveCursor(QTextCursor::End);
}

// --- messages, waits -------------------------------------------------------------------

void Utility::ShowMessage(int icon, const QString &text)
{
    if (!guiMode) {
        Platform::ConsoleLine(LogText::ConsoleEntry(text));
        return;
    }
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), kAppName, text, QMessageBox::Ok,
                    nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.exec();
}

void Utility::DelayMs(int milliseconds)
{
    delayMs(milliseconds);
}

quint32 Utility::BuildFlashCmdWord(int opcode, int addrBytes, int readBytes, int writeBytes,
                                   int modeFlag, int dummyCycles)
{
    DelayMs(1);
    return HexText::FlashCmdWord(opcode, addrBytes, readBytes, writeBytes, modeFlag, dummyCycles);
}

// --- tables and trees ----------------------------------------------------------------

QString Utility::CellWidgetText(QTableWidget *table, int row, int column)
{
    auto *edit = qobject_cast<QLineEdit *>(table->cellWidget(row, column));
    if (!edit)
        return QString(QLatin1String(""));
    return edit->text().remove(QLatin1Char(':')).remove(QLatin1Char(' '));
}

void Utility::RemoveTableRows(QTableWidget *table, int keepRow, int startRow)
{
    for (int r = startRow; r > keepRow; --r)
        table->removeRow(r);
}

void Utility::SetTableCell(QTableWidget *table, int row, int column, const QString &text,
                           Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(static_cast<int>(alignment));
    table->setItem(row, column, item);
}

QString Utility::ItemText(const QTableWidgetItem *item)
{
    if (!item || item->text().isEmpty())
        return QString(QLatin1String(""));
    return item->text();
}

bool Utility::IsItemEmpty(const QTableWidgetItem *item)
{
    return !item || item->text().isEmpty();
}

void Utility::SaveItemText(QSettings &settings, const QString &key, const QTableWidgetItem *item)
{
    settings.setValue(key, ItemText(item));
}

void Utility::SetCellEditable(QTableWidget *table, int row, int column, bool editable)
{
    QTableWidgetItem *item = table->item(row, column);
    const bool existed = item != nullptr;
    if (!item) {
        item = new QTableWidgetItem();
        table->setItem(row, column, item);
    }
    if (editable) {
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setBackground(QColor(QStringLiteral("#FFF")));
    } else {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (existed)
            item->setText(QString());
        item->setBackground(QColor(QStringLiteral("#F0F0F0")));
    }
}

QTreeWidgetItem *Utility::AddTreeItem(QTreeWidget *tree, const QString &text, const QString &data)
{
    auto *item = new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, data);
    item->setTextAlignment(0, Qt::AlignVCenter);
    // setSizeHint() drops a size without width; the row height is set through the role.
    item->setData(0, Qt::SizeHintRole, QSize(-1, 50));
    return item;
}

// --- files -------------------------------------------------------------------------------

QString Utility::OpenFileDialog(int mode, const QString &filter)
{
    static QString lastDir;  // the folder the last dialog of this run ended in
    QFileDialog dialog(nullptr, QStringLiteral("Open File"),
                       lastDir.isEmpty() ? QDir::currentPath() : lastDir);
    dialog.setViewMode(QFileDialog::List);
    if (mode == 1) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setNameFilter(filter);
    dialog.setModal(true);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    lastDir = dialog.directory().absolutePath();
    if (!accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QFileInfo chosen(dialog.selectedFiles().first());
    return chosen.absolutePath() + QLatin1Char('/') + chosen.fileName();
}

QFileInfoList Utility::ListFiles(const QString &folder, const QStringList &filters)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    return dir.entryInfoList(filters, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                             QDir::Name);
}

QString Utility::FindLineInFile(QIODevice &file, const QString &key)
{
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString found;
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        const QString line = QString::fromUtf8(bytes.constData(), bytes.size());
        if (line.contains(key)) {
            found = line;
            break;
        }
    }
    file.close();
    return found;
}

bool Utility::OpenInEditor(const QString &appDir, const QString &filePath, QString *error)
{
    const QString settingsPath = appDir + QLatin1Char('/') + kConfigFileName;
    if (!QFileInfo::exists(settingsPath)) {
        *error = QStringLiteral("no available editor found");
        return false;
    }
    const SettingsText::Keys settings = SettingsText::readKeys(settingsPath);
    if (settings.status == SettingsText::ReadStatus::Refused) {
        *error = settings.error;
        return false;
    }
    const QString program = settings.value(QStringLiteral("editor_path"));
    if (program.isEmpty())
        return true;
    // The file goes as one argument, never through a shell.
    QProcess::startDetached(program, filePath.isEmpty() ? QStringList() : QStringList{filePath});
    return true;
}

// --- log sink ---------------------------------------------------------------------------

void UtilityLogSink::log(const QString &text, LogKind kind)
{
    QColor color = ui.logger->palette().color(QPalette::Text);
    switch (kind) {
    case LogKind::Plain:
        break;
    case LogKind::Info:
        color = colorInfo;
        break;
    case LogKind::Success:
        color = colorSuccess;
        break;
    case LogKind::Error:
        color = colorError;
        break;
    case LogKind::Rx:
        color = colorRx;
        break;
    case LogKind::Tx:
        color = colorTx;
        break;
    }
    // While the chip's answers are awaited, every wait turns the event loop: the view can
    // follow then, off the path from an answer to the next command.
    if (waitingReply)
        util.AppendQuietLog(ui, text, color);
    else
        util.AppendColorLog(ui, text, color);
}
