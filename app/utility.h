// The service object through which every part of the tool reports to the user: the log
// view (coloured, time-stamped entries, echoed to standard output in console mode and
// appended to the log file while auto-save is on), the UART debug page, message boxes,
// waits, file dialogs, table and tree helpers and the hex-text helpers. It holds no
// pointer to the window: operations on widgets take the form as their first argument.
// The window holds the instance that writes the log; dialogs and worker threads hold
// default-constructed copies for waits and reports.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFileInfoList>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <Qt>

#include "app/crc32.h"
#include "app/hextext.h"
#include "app/logdocument.h"
#include "app/logsink.h"
#include "app/logtext.h"
#include "app/types.h"
#include "hci/sysfile.h"
#include "image/hexpack.h"

class Ui_MainWindow;
class QIODevice;
class QObject;
class QSettings;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

class Utility {
public:
    // @@BEGIN hci (command description records and parser)
    // The records of the description file loaded last; each load replaces them.
    CmdRecordList cmdRecords;
    void ParseSysFile(QIODevice &device) { cmdRecords = SysFile::Parse(device); }
    const CmdRecord *FindCmdRecord(const QString &code) const { return SysFile::FindCommand(cmdRecords, code); }
    const CmdRecord *FindEventRecord(const QString &code, const QString &subCode) const
    {
        return SysFile::FindEvent(cmdRecords, code, subCode);
    }
    const CmdRecord *FindErrorCodeRecord(const QString &code) const
    {
        return SysFile::FindErrorCode(cmdRecords, code);
    }
    // @@END hci

    // @@BEGIN image (Intel-HEX reader and writer)
    // The fields of one record: count, address, type, data.
    static QStringList SplitHexLine(const QString &line);
    // The parts of an Intel-HEX file. A file that cannot be opened ("Cannot open HEX file")
    // or read faithfully (file name, line and reason) is reported with ShowMessage and gives
    // an empty list; *ok tells that apart from an image that is simply empty.
    HexPackList ReadHexFile(const QString &path, bool *ok = nullptr);
    // Writes the parts as a whole file; false after "Cannot Write Hex file From HexPack".
    bool WriteHexPackFile(const QString &path, const HexPackList &parts);
    // Appends one block (address record and data records) to an open file; false when
    // the write failed.
    static bool WriteHexBlock(QIODevice &file, const QString &data, int length, quint32 address);
    // @@END image

    qint64 lineCount = 0;  // entries since the log was last cleared
    QString logHtml = QLatin1String("");  // the log view's rich text, as the writers built it
    bool guiMode = true;  // false: console mode, lines go to standard output too

    // --- log view -------------------------------------------------------------
    void AppendLog(Ui_MainWindow &ui, const QString &text, bool reset = false);
    void AppendColorLog(Ui_MainWindow &ui, const QString &text, const QColor &color,
                        bool reset = false);
    // One entry without a line break before it (received data continue the line).
    void WriteLogLine(Ui_MainWindow &ui, const QString &text, const QColor &color,
                      bool reset = false);
    // An entry made between the chip's answer and the command that follows it: written
    // to standard output and the held text at once, but shown in the view at the next turn
    // of the event loop, and no events are processed here.
    void AppendQuietLog(Ui_MainWindow &ui, const QString &text, const QColor &color);
    void LogSeparator(Ui_MainWindow &ui);
    // What a log line lets run: drawing, received data, reports, timers; no user input.
    static void LetEventsRun();
    // Appends one line to the current log file and shows the file's size. False, with
    // *error "Cannot write <file>: <reason>", when the line did not reach the file.
    bool AutoSaveLogLine(Ui_MainWindow &ui, const QString &text, QString *error = nullptr);
    // Ends the saving of the log to its file (the box unticked, the fields emptied) and,
    // when a reason is given, says in a red line why the log is no longer saved.
    void StopLogFile(Ui_MainWindow &ui, const QString &reason = QString());
    // The log page's Clear: the held text and the count start afresh.
    void ClearLog();
    // Puts the held text into the view. In console mode the hidden view is only filled
    // on demand (here), so a long run does not re-set a growing text on every entry.
    void SyncLogView(Ui_MainWindow &ui);

    static void EscapeHtml(QString &text) { LogText::EscapeHtml(text); }
    static void ColorSpan(QString &text, const QColor &color) { LogText::ColorSpan(text, color); }

    // --- UART debug page ------------------------------------------------------
    // "hh:mm:ss.zzz <label> - " of now, or of the time given.
    static QString TimeTag(const QString &label);
    static QString TimeTag(const QString &label, const QTime &at);
    // Shows first whatever QueueDebugPage holds, so the page keeps the order of its entries.
    void AppendDebugPage(Ui_MainWindow &ui, const QString &text, const QString &label,
                         bool newLine);
    // A debug page entry made between an answer and the next command: time-stamped now,
    // shown at the next turn of the event loop.
    void QueueDebugPage(Ui_MainWindow &ui, const QString &text, const QString &label, bool newLine);
    // Shows in the log view and on the debug page what the two above hold back.
    void ShowPending(Ui_MainWindow &ui);

    // --- messages, waits ------------------------------------------------------
    // Window mode: a modal box titled with the application name (icon as
    // QMessageBox::Icon, 3 = critical). Console mode: the text on standard output.
    void ShowMessage(int icon, const QString &text);
    static void DelayMs(int milliseconds);
    // Debug hooks of the image builders; they write nothing.
    void DebugPrint(Ui_MainWindow &, const QString &, const QString & = QString()) {}
    void DebugPrint(const QString &, const QString & = QString()) {}

    // --- hex text, bits, numbers (no state, any thread) ----------------------
    static bool IsEmptyText(const QString &t) { return HexText::IsEmptyText(t); }
    static QByteArray PadHexLeft(int n, const QByteArray &d) { return HexText::PadHexLeft(n, d); }
    static QString PadHexText(const QString &t, int n) { return HexText::PadHexText(t, n); }
    static QString ToHexText(int v, int n) { return HexText::ToHexText(v, n); }
    static QString ToLeHexWord(const QString &t) { return HexText::ToLeHexWord(t); }
    static QByteArray ReverseBytes(const QByteArray &b) { return HexText::ReverseBytes(b); }
    static QString FfFillText() { return HexText::FfFillText(); }
    static QString FfFillText(const QString &) { return HexText::FfFillText(); }
    static QString MakeOpcodeHex(const QString &ocf, const QString &ogf)
    {
        return HexText::MakeOpcodeHex(ocf, ogf);
    }
    static QStringList SplitCsvFields(const QString &l) { return HexText::SplitCsvFields(l); }
    static QString RegCapture(const QString &p, const QString &t, int n)
    {
        return HexText::RegCapture(p, t, n);
    }
    static bool BitOf(quint8 byte, int bit) { return HexText::BitOf(byte, bit); }
    static int Join15Bits(const QByteArray &b) { return HexText::Join15Bits(b); }
    static int AlignUp4(int v) { return HexText::AlignUp4(v); }
    static quint32 Crc32(const quint8 *data, quint32 length) { return ::Crc32::Compute(data, length); }
    // The flash controller's command word; waits 1 ms first, as the chip's pacing expects.
    static quint32 BuildFlashCmdWord(int opcode, int addrBytes, int readBytes, int writeBytes,
                                     int modeFlag, int dummyCycles);
    static FW_REPORT MakeFwReport(quint8 flag, const QString &t) { return HexText::MakeFwReport(flag, t); }

    // --- tables and trees (GUI thread) ----------------------------------------
    static QString CellWidgetText(QTableWidget *table, int row, int column);
    static void RemoveTableRows(QTableWidget *table, int keepRow, int startRow);
    static void SetTableCell(QTableWidget *table, int row, int column, const QString &text,
                             Qt::Alignment alignment);
    static QString ItemText(const QTableWidgetItem *item);
    static bool IsItemEmpty(const QTableWidgetItem *item);
    static void SaveItemText(QSettings &settings, const QString &key, const QTableWidgetItem *item);
    static void SetCellEditable(QTableWidget *table, int row, int column, bool editable);
    static QTreeWidgetItem *AddTreeItem(QTreeWidget *tree, const QString &text, const QString &data);

    // --- files ----------------------------------------------------------------
    // mode 0 opens an existing file, 1 saves (a new name is accepted). The chosen file's
    // absolute path, or a null text when cancelled.
    static QString OpenFileDialog(int mode, const QString &filter);
    static QFileInfoList ListFiles(const QString &folder, const QStringList &filters);
    // The first line holding the key (line feed included), or a null text.
    static QString FindLineInFile(QIODevice &file, const QString &key);
    // Starts the editor of the setting "editor_path" with the file as its one argument
    // (no shell between). False with *error when the settings file is missing or refused,
    // for the caller to show.
    static bool OpenInEditor(const QString &appDir, const QString &filePath, QString *error);

private:
    void WriteEntry(Ui_MainWindow &ui, const QString &text, const QColor &color, bool reset, bool quiet);
    void AppendDebugPageTagged(Ui_MainWindow &ui, const QString &text, const QString &tag, bool newLine);
    void ScheduleShowPending(Ui_MainWindow &ui);
    void ShowPendingLog(Ui_MainWindow &ui);
    void ShowPendingDebugPage(Ui_MainWindow &ui);

    struct PendingView {
        QString html;
        bool cut;
    };
    struct PendingDebug {
        QString text;
        QString label;
        qint64 atMs;  // when the entry was made, ms since the epoch
        bool newLine;
    };
    QList<PendingView> pendingView;    // held text the view does not show yet, entry by entry
    QList<PendingDebug> pendingDebug;  // debug page entries not shown yet
    bool showScheduled = false;
    bool logViewStale = false;  // console mode: the hidden view lags behind logHtml
    LogDocument logView;        // the view's document, kept equal to logHtml
    int viewHtmlLength = 0;     // how much of logHtml the view shows
};

// Lets widget-free logic write to the window's log through its Utility.
class UtilityLogSink : public LogSink {
public:
    UtilityLogSink(Utility &util, Ui_MainWindow &ui) : util(util), ui(ui) {}
    void log(const QString &text, LogKind kind) override;

private:
    Utility &util;
    Ui_MainWindow &ui;
};
