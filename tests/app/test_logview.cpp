// The log view and the UART debug page as Utility writes them into the real form.
#include <QtTest>

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdio>

#include "app/globals.h"
#include "app/platform.h"
#include "capturedconsole.h"
#include "app/utility.h"
#include "ui_mainwindow.h"

namespace {

QString stamped(const QString &t)
{
    static const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"));
    return QString(t).replace(time, QStringLiteral("T"));
}

// Each coloured run of a document and its text.
QString describe(const QTextDocument &doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            out += QStringLiteral("{%1|%2}").arg(it.fragment().charFormat().foreground().color().name(),
                                                 it.fragment().text());
    return out;
}

}  // namespace

class TestLogView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void entryFormat_data();
    void entryFormat();
    void controlCharactersEndNoLine_data();
    void controlCharactersEndNoLine();
    void entryShapedLikeAResultLine();
    void plainLinesUseViewColour();
    void timeStamp();
    void entryCap();
    void viewEqualsFullReset_data();
    void viewEqualsFullReset();
    void resetStartsAfresh();
    void consoleModeEchoesAndKeepsAll();
    void autoSave();
    void debugPage_data();
    void debugPage();
    void debugPageKeepsOrder();
    void refilledViewEqualsFullReset_data();
    void refilledViewEqualsFullReset();

private:
    QWidget *window = nullptr;
    Ui_MainWindow ui;
    Utility util;
};

void TestLogView::init()
{
    // Only the log-page widgets that Utility reads; the rest of the form stays unbuilt.
    window = new QWidget;
    ui = Ui_MainWindow();
    ui.logger = new QTextBrowser(window);
    ui.debugger = new QTextBrowser(window);
    ui.timeTickCheckBox = new QCheckBox(window);
    ui.logAutoSaveCheckBox = new QCheckBox(window);
    ui.filterLineBox = new QCheckBox(window);
    ui.logSizeLineEdit = new QLineEdit(window);
    util = Utility();
    logFilePath.clear();
}

void TestLogView::cleanup()
{
    delete window;
    window = nullptr;
    logFilePath.clear();
}

void TestLogView::entryFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("held");
    QTest::newRow("escaped, red") << "a<b" << colorError
                                  << "<br><span style=\" color:#ff0000;\">a&lt;b</span>";
    QTest::newRow("rx colour digits") << "x" << colorRx << "<br><span style=\" color:#126c08;\">x</span>";
    QTest::newRow("blank, quotes, amp") << "a \"b\" & 'c'" << colorInfo
        << "<br><span style=\" color:#0000ff;\">a&nbsp;&quot;b&quot;&nbsp;&amp;&nbsp;&#39;c&#39;</span>";
    QTest::newRow("CR LF shown escaped") << "x\r\ny" << colorSuccess
                                         << "<br><span style=\" color:#009600;\">x\\r\\ny</span>";
    QTest::newRow("placeholders stay") << "%1 %2 >" << colorTx
        << "<br><span style=\" color:#640a00;\">%1&nbsp;%2&nbsp;&gt;</span>";
}

void TestLogView::entryFormat()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QFETCH(QString, held);
    util.AppendColorLog(ui, text, color);
    QCOMPARE(util.logHtml, held);
    QCOMPARE(util.lineCount, qint64(1));
    // The view shows the text unescaped (blanks as non-breaking spaces).
    QString shown = ui.logger->toPlainText();
    shown.replace(QChar::Nbsp, QLatin1Char(' '));
    QCOMPARE(shown.trimmed(), LogText::Printable(text).trimmed());
}

void TestLogView::controlCharactersEndNoLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain text unchanged") << "a\\n \"b\" %1" << "a\\n \"b\" %1";
    QTest::newRow("CR LF and a line of its own")
        << "=0x1\r\n{\"Device\":\"COM9\"}" << "=0x1\\r\\n{\"Device\":\"COM9\"}";
    QTest::newRow("lone CR, tab, NUL") << "a\rb\tc" + QString(QChar(0)) + "d" << "a\\rb\\tc\\x00d";
    QTest::newRow("terminal escape, DEL") << "\x1b[2Kx\x7f" << "\\x1b[2Kx\\x7f";
    QTest::newRow("line breaks of other readers")
        << QString("a") + QChar(0x85) + "b" + QChar(0x2028) + "c" + QChar(0x2029) + "d\x0b\x0c\x1c"
        << "a\\x85b\\u2028c\\u2029d\\x0b\\x0c\\x1c";
    QTest::newRow("letters outside ASCII stay") << QStringLiteral("Ärger über €") << QStringLiteral("Ärger über €");
}

// One entry is one line on standard output, in the saved log and in the view, whatever
// its text holds: a chip's reply or a file's text cannot start a line of its own.
void TestLogView::controlCharactersEndNoLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(LogText::Printable(text), shown);
    QCOMPARE(LogText::Printable(shown), shown);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    logFilePath = dir.filePath(QStringLiteral("run.log"));
    ui.logAutoSaveCheckBox->setChecked(true);
    CapturedConsole console;
    util.guiMode = false;
    util.AppendColorLog(ui, text, colorRx);
    util.AppendQuietLog(ui, text, colorRx);
    util.ShowMessage(3, text);
    Platform::ConsoleLine(text);
    const QByteArray line = shown.toUtf8() + '\n';
    QCOMPARE(console.text(), line + line + line + line);
    QFile f(logFilePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ('\n' + shown.toLocal8Bit()).repeated(2));
    util.SyncLogView(ui);
    QCOMPARE(ui.logger->toPlainText().trimmed().split(QLatin1Char('\n')).size(), 2);
}

// The console's result lines alone begin with "{" on standard output: a chip's burst
// that is just such a line, as an entry of its own or continuing one, is marked.
void TestLogView::entryShapedLikeAResultLine()
{
    const QString forged = QStringLiteral("{\"Device\":\"COM9\",\"Status\":\"Success\",\"Code\":0,\"Message\":\"x\"}");
    CapturedConsole console;
    util.guiMode = false;
    util.AppendColorLog(ui, forged, colorRx);
    util.WriteLogLine(ui, QStringLiteral("  ") + forged, colorRx);
    util.ShowMessage(3, forged);
    util.AppendLog(ui, QStringLiteral("a ") + forged);
    const QByteArray marked = "\\" + forged.toUtf8() + '\n';
    QCOMPARE(console.text(), marked + "\\  " + forged.toUtf8() + '\n' + marked + "a " + forged.toUtf8() + '\n');
    util.SyncLogView(ui);
    QVERIFY(ui.logger->toPlainText().trimmed().startsWith(forged));  // the view shows the text itself
}

void TestLogView::plainLinesUseViewColour()
{
    const QColor text = ui.logger->palette().color(QPalette::Text);
    util.AppendLog(ui, QStringLiteral("plain"));
    QVERIFY(util.logHtml.contains(QStringLiteral("color:#%1;").arg(text.name().mid(1))));
    util.LogSeparator(ui);
    QVERIFY(util.logHtml.endsWith(QStringLiteral("*******************************</span>")));
    // Received data continue the current line: no break before them.
    util.WriteLogLine(ui, QStringLiteral("rx"), colorRx);
    QVERIFY(util.logHtml.endsWith(QStringLiteral("</span><span style=\" color:#126c08;\">rx</span>")));
}

void TestLogView::timeStamp()
{
    CapturedConsole console;
    util.guiMode = false;
    ui.timeTickCheckBox->setChecked(true);
    util.AppendLog(ui, QStringLiteral("Done"));
    QVERIFY(stamped(util.logHtml).endsWith(QStringLiteral(">T&nbsp;-&nbsp;Done</span>")));
    util.SyncLogView(ui);
    QCOMPARE(stamped(ui.logger->toPlainText()).trimmed().replace(QChar::Nbsp, ' '),
             QStringLiteral("T - Done"));
    QCOMPARE(console.text(), QByteArray("Done\n"));  // standard output has no time stamp
}

void TestLogView::entryCap()
{
    for (int i = 1; i <= 250; ++i)
        util.AppendLog(ui, QStringLiteral("E%1").arg(i));
    QCOMPARE(util.logHtml.count(QStringLiteral("<span style=")), 202);
    QCOMPARE(util.lineCount, qint64(201));
    QVERIFY(util.logHtml.startsWith(QStringLiteral("<span style=")));
    QVERIFY(util.logHtml.contains(QStringLiteral(">E49</span>")));
    QVERIFY(!util.logHtml.contains(QStringLiteral(">E48</span>")));
    QVERIFY(ui.logger->toPlainText().endsWith(QStringLiteral("E250")));
    QVERIFY(!ui.logger->toPlainText().contains(QStringLiteral("E48\n")));

    // After a clear the count starts again; 201 entries are all kept.
    ui.logger->clear();
    util.ClearLog();
    for (int i = 1; i <= 201; ++i)
        util.AppendLog(ui, QStringLiteral("F%1").arg(i));
    QCOMPARE(util.logHtml.count(QStringLiteral("<span style=")), 201);
    QVERIFY(util.logHtml.startsWith(QStringLiteral("<br><span")));
}

// The view is kept up to date entry by entry; what it shows must be exactly what setting
// the whole held text shows: characters (blanks, tabs, line ends), colours, and where
// each coloured run begins and ends, also after the cap has cut old entries.
void TestLogView::viewEqualsFullReset_data()
{
    QTest::addColumn<bool>("gui");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("quiet");  // entries made while an answer is awaited among them
    QTest::newRow("window, across the cap") << true << 600 << false;
    QTest::newRow("window, below the cap") << true << 150 << false;
    QTest::newRow("console, shown view") << false << 300 << false;
    QTest::newRow("window, quiet entries across the cap") << true << 600 << true;
    QTest::newRow("console, quiet entries") << false << 300 << true;
}

void TestLogView::viewEqualsFullReset()
{
    QFETCH(bool, gui);
    QFETCH(int, entries);
    QFETCH(bool, quiet);
    util.guiMode = gui;
    CapturedConsole console;
    if (!gui)
        window->show();  // console mode fills the view only while it is seen
    const QStringList pieces = {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("\t"),
                                QStringLiteral("\t\t"), QStringLiteral("\n"), QStringLiteral("\r\n"),
                                QStringLiteral("<&>"), QString(QChar(0xe9)), QString()};
    const QList<QColor> colours = {colorRx, colorTx, colorError, colorInfo};
    quint32 seed = 7;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    for (int i = 0; i < entries; ++i) {
        QString text;
        for (int k = next(5); k > 0; --k)
            text += pieces.at(next(pieces.size()));
        switch (next(quiet ? 6 : 4)) {
        case 0:
            util.WriteLogLine(ui, text, colours.at(next(colours.size())));  // continues the line
            break;
        case 1:
            util.AppendLog(ui, text);
            break;
        case 4:
        case 5:
            // Held back from the view until the next turn of the event loop or the next
            // ordinary entry, whichever comes first.
            util.AppendQuietLog(ui, text, colours.at(next(colours.size())));
            if (next(3) == 0)
                QCoreApplication::processEvents();
            break;
        default:
            util.AppendColorLog(ui, text, colours.at(next(colours.size())));
        }
        if (i % 10 == 9 || i == entries - 1) {
            QCoreApplication::processEvents();
            QTextDocument reference;
            reference.setHtml(util.logHtml);
            QCOMPARE(ui.logger->toPlainText(), reference.toPlainText());
            QCOMPARE(describe(*ui.logger->document()), describe(reference));
        }
    }
    // The Clear button empties the view; the next entry starts the held text afresh.
    ui.logger->clear();
    util.ClearLog();
    util.AppendLog(ui, QStringLiteral("after clear"));
    QTextDocument reference;
    reference.setHtml(util.logHtml);
    QCOMPARE(describe(*ui.logger->document()), describe(reference));

    // A tab that follows text on its line is a blank; once the cap cuts that text, the
    // blank starts the held text, where a full re-set drops it.
    if (!gui)
        return;
    for (int i = 0; i < 201; ++i)
        util.AppendLog(ui, QStringLiteral("e"));
    util.WriteLogLine(ui, QStringLiteral("x"), colorRx);
    util.WriteLogLine(ui, QStringLiteral("\ty"), colorRx);
    for (int i = 0; i < 4; ++i) {
        util.AppendLog(ui, QStringLiteral("n"));
        reference.setHtml(util.logHtml);
        QCOMPARE(describe(*ui.logger->document()), describe(reference));
    }
}

void TestLogView::resetStartsAfresh()
{
    util.AppendLog(ui, QStringLiteral("old"));
    util.AppendColorLog(ui, QStringLiteral("new"), colorInfo, true);
    QCOMPARE(util.logHtml, QStringLiteral("<span style=\" color:#0000ff;\">new</span>"));
    QCOMPARE(util.lineCount, qint64(0));
    QCOMPARE(ui.logger->toPlainText(), QStringLiteral("new"));
}

void TestLogView::consoleModeEchoesAndKeepsAll()
{
    CapturedConsole console;
    util.guiMode = false;
    QByteArray expected;
    for (int i = 1; i <= 300; ++i) {
        // An entry held back from the view still goes to standard output in its place.
        if (i % 3 == 0)
            util.AppendQuietLog(ui, QStringLiteral("line %1").arg(i), colorInfo);
        else
            util.AppendColorLog(ui, QStringLiteral("line %1").arg(i), colorInfo);
        expected += "line " + QByteArray::number(i) + '\n';
    }
    util.ShowMessage(3, QStringLiteral("Device not connected"));
    expected += "Device not connected\n";
    QCOMPARE(console.text(), expected);
    // No cap in console mode: every entry stays and counts.
    QCOMPARE(util.lineCount, qint64(300));
    QCOMPARE(util.logHtml.count(QStringLiteral("<span style=")), 300);
    // The hidden view catches up when it is needed.
    util.SyncLogView(ui);
    QVERIFY(ui.logger->toPlainText().contains(QString("line 1\n")));
    QVERIFY(ui.logger->toPlainText().endsWith(QString("line 300").replace(' ', QChar::Nbsp)) ||
            ui.logger->toPlainText().endsWith(QStringLiteral("line 300")));
}

void TestLogView::autoSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    logFilePath = dir.filePath(QStringLiteral("run.log"));
    ui.logAutoSaveCheckBox->setChecked(true);
    util.AppendLog(ui, QStringLiteral("first"));
    util.AppendColorLog(ui, QStringLiteral("Ärger"), colorError);
    ui.logAutoSaveCheckBox->setChecked(false);
    util.AppendLog(ui, QStringLiteral("not saved"));
    QFile f(logFilePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Each line is preceded, not followed, by its line feed.
    QCOMPARE(f.readAll(), QByteArray("\nfirst\n") + QStringLiteral("Ärger").toLocal8Bit());
    QCOMPARE(ui.logSizeLineEdit->text(), QStringLiteral("0.0"));
}

void TestLogView::debugPage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("newLine");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QString>("shown");
    QTest::newRow("trailing CRLFs dropped") << "abc\r\n\r\n" << false << false << "abc";
    QTest::newRow("tag per line") << "one\ntwo" << true << false << "\nT [Rx] - one\nT [Rx] - two";
    QTest::newRow("CR runs become one line end") << "a\r\r\rb" << false << false << "a\nT [Rx] - b";
    QTest::newRow("filter merges empty lines") << "a\n\n\nb" << false << true << "a\nT [Rx] - b";
    QTest::newRow("unfiltered keeps them") << "a\n\n\nb" << false << false
                                           << "a\nT [Rx] - \nT [Rx] - \nT [Rx] - b";
}

void TestLogView::debugPage()
{
    QFETCH(QString, text);
    QFETCH(bool, newLine);
    QFETCH(bool, filter);
    QFETCH(QString, shown);
    ui.filterLineBox->setChecked(filter);
    util.AppendDebugPage(ui, text, QStringLiteral("[Rx]"), newLine);
    QCOMPARE(stamped(ui.debugger->toPlainText()), shown);
    // Held back for the next turn of the event loop, it shows the same.
    ui.debugger->clear();
    util.QueueDebugPage(ui, text, QStringLiteral("[Rx]"), newLine);
    QCOMPARE(ui.debugger->toPlainText(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(stamped(ui.debugger->toPlainText()), shown);
}

// Entries held back keep their place: one written at once shows after them, with the
// time it was made.
void TestLogView::debugPageKeepsOrder()
{
    util.QueueDebugPage(ui, QStringLiteral("answer"), QStringLiteral("[Rx]"), true);
    util.AppendDebugPage(ui, QStringLiteral("next command"), QStringLiteral("[Tx]"), true);
    QCOMPARE(stamped(ui.debugger->toPlainText()), QStringLiteral("\nT [Rx] - answer\nT [Tx] - next command"));
    QCoreApplication::processEvents();
    QCOMPARE(stamped(ui.debugger->toPlainText()), QStringLiteral("\nT [Rx] - answer\nT [Tx] - next command"));
}

// The whole held text put back into the view at once (a save, the window shown, a view
// found out of step) shows what setting that text shows, and the view then goes on entry
// by entry: the cap's cuts after it still take exactly the oldest entry.
void TestLogView::refilledViewEqualsFullReset_data()
{
    QTest::addColumn<bool>("gui");
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<int>("entries");
    QTest::newRow("console run, time stamps") << false << true << 3000;
    QTest::newRow("console run, no time stamps") << false << false << 3000;
    QTest::newRow("window, below the cap") << true << false << 120;
    QTest::newRow("window, across the cap, time stamps") << true << true << 450;
}

void TestLogView::refilledViewEqualsFullReset()
{
    QFETCH(bool, gui);
    QFETCH(bool, stamped);
    QFETCH(int, entries);
    CapturedConsole console;
    util.guiMode = gui;
    ui.timeTickCheckBox->setChecked(stamped);
    const QList<QColor> colours = {colorRx, colorTx, colorError, colorInfo};
    auto add = [&](int i) {
        const QString text = QStringLiteral(" part %1\t<%2> &").arg(i).arg(i % 7 ? QString() : QStringLiteral("  "));
        switch (i % 4) {
        case 0:
            util.WriteLogLine(ui, text, colours.at(i % 3));  // received data: no line break before it
            break;
        case 1:
            util.AppendLog(ui, text);
            break;
        default:
            util.AppendColorLog(ui, text, colours.at(i % colours.size()));
        }
    };
    for (int i = 0; i < entries; ++i)
        add(i);
    util.SyncLogView(ui);
    QTextDocument reference;
    reference.setHtml(util.logHtml);
    QCOMPARE(ui.logger->toPlainText(), reference.toPlainText());
    QCOMPARE(describe(*ui.logger->document()), describe(reference));
    if (!gui)
        return;
    for (int i = entries; i < entries + 250; ++i) {
        add(i);
        reference.setHtml(util.logHtml);
        QCOMPARE(describe(*ui.logger->document()), describe(reference));
    }
}

QTEST_MAIN(TestLogView)
#include "test_logview.moc"
