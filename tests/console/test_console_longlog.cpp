// A console run of many log entries, as a script runs the built program: its exit follows
// its last line, and the log it saves holds every entry of the run.
#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include "image/intelhex.h"
#include "simchip.h"
#include "toolprocess.h"

class TestConsoleLongLog : public QObject {
    Q_OBJECT
private slots:
    void manyEntriesSavedWhole();
};

// An application of many parts (an address record before every data record) is merged, an
// address map line a part, then a small image is written, and the run saves its log.
// Saving once cost the square of the log's length; this run then overran the guard. The
// window's part lines stop after the first hundred, with a line that counts the rest.
void TestConsoleLongLog::manyEntriesSavedWhole()
{
    constexpr int kParts = 20000;
    constexpr int kShown = 100;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray app;
    QStringList partLines;
    for (int i = 0; i < kParts; ++i) {
        const quint32 address = 0x11010000u + 16u * quint32(i);
        app += hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(address >> 16, 16).rightJustified(4, '0')));
        app += hexRecord(0, quint16(address), QByteArray(16, char(i)));
        if (i < kShown)
            partLines << QStringLiteral("[hexPack]: %1 10").arg(QString::number(address, 16).toUpper());
    }
    partLines << QStringLiteral("[hexPack]: %1 more parts not shown").arg(kParts - kShown);
    // Each part is an XIP group of its own, placed at its offset in flash.
    for (int i = 0; i < kParts; ++i) {
        const quint32 start = 0x10000u + 16u * quint32(i);
        partLines << QStringLiteral(">>%1========0x%2------0x%3========")
                         .arg(QStringLiteral("XIP#%1").arg(i), 8)
                         .arg(start, 8, 16, QLatin1Char('0'))
                         .arg(start + 16, 8, 16, QLatin1Char('0'));
    }
    app += hexEndRecord();
    const QByteArray target =
        hexRecord(4, 0, QByteArray::fromHex("1100")) + hexRecord(0, 0x2000, QByteArray(16, 'Z')) + hexEndRecord();
    for (const auto &file : {qMakePair(QStringLiteral("many.hex"), app), qMakePair(QStringLiteral("target.hexf"), target)}) {
        QFile f(dir.filePath(file.first));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(file.second), qint64(file.second.size()));
    }

    SimChip chip;
    chip.setModel(0);  // QMX3802
    chip.setPacing(false);
    QVERIFY(chip.start());
    const ToolOutput o = runTebrix(dir.path(),
                                   {"-c", "-M", "NO", "-p", "many.hex", "-P", chip.portPath(), "-w", "target.hexf"},
                                   120000);
    QVERIFY2(o.finished, "the run did not end");
    QVERIFY2(o.exitCode == 0, qPrintable(o.out.right(600)));

    const QStringList logs = QDir(dir.filePath(QStringLiteral("backup"))).entryList({"*.log"}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    QFile saved(dir.filePath(QStringLiteral("backup/") + logs.first()));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    const QStringList lines = QString::fromLocal8Bit(bytes.constData(), bytes.size()).split(QLatin1Char('\n'));
    // Every part's line, in order, then the merge's end and the write's lines; no part
    // line past the hundredth.
    int at = 0;
    for (const QString &part : partLines) {
        at = lines.indexOf(part, at);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing from the saved log: ") + part));
        ++at;
    }
    QCOMPARE(lines.filter(QStringLiteral("[hexPack]: ")).size(), kShown + 1);
    QVERIFY2(lines.indexOf(QRegularExpression(QStringLiteral("^\\[HEXF Generation\\]::DONE !!!")), at) >= 0,
             qPrintable(lines.mid(at).join(QLatin1Char('\n')).right(600)));
}

QTEST_GUILESS_MAIN(TestConsoleLongLog)
#include "test_console_longlog.moc"
