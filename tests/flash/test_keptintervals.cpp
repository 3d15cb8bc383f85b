// The intervals a preserving erase keeps, judged before anything is erased: flash
// offsets of the right form, none in a flash window, every one inside the flash the chip
// reported; anything else refuses the erase with a line naming the interval.
#include <QtTest>

#include "flash/eraser.h"

class TestKeptIntervals : public QObject {
    Q_OBJECT

private slots:
    void judged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("flashSize");  // 0: not reported yet
        QTest::addColumn<QString>("problem");    // empty: kept as given
        const quint64 k512 = 0x80000;
        QTest::newRow("inside") << "4000-4fff+10000-1ffff" << k512 << "";
        QTest::newRow("last byte of the flash") << "7ffff-7ffff" << k512 << "";
        QTest::newRow("one byte past") << "7f000-80000" << k512
                                       << " Error:Preserve interval 7f000-80000 lies outside the flash (0-7ffff)";
        QTest::newRow("past a smaller flash") << "40000-40fff" << quint64(0x40000)
                                              << " Error:Preserve interval 40000-40fff lies outside the flash (0-3ffff)";
        QTest::newRow("size not reported yet") << "80000-80fff" << quint64(0) << "";
        const QString window = " Error:Preserve interval %1 is an address of a flash window, not an offset in the "
                               "flash (which starts at 0)";
        QTest::newRow("flash window, size unknown") << "11004000-11004fff" << quint64(0)
                                                    << window.arg("11004000-11004fff");
        QTest::newRow("flash window, second of two") << "0-fff+11004000-11004fff" << k512
                                                     << window.arg("11004000-11004fff");
        QTest::newRow("lowest window") << "fffffff-10000000" << quint64(0) << window.arg("fffffff-10000000");
        QTest::newRow("below the windows") << "0-fffffff" << quint64(0) << "";
        QTest::newRow("reversed") << "2000-1000" << k512 << " Error:Preserve interval is not valid: 2000-1000";
        QTest::newRow("empty") << " " << k512 << "Please write the address interval to preserve";
    }

    void judged()
    {
        QFETCH(QString, text);
        QFETCH(quint64, flashSize);
        QFETCH(QString, problem);
        QList<QPair<quint32, quint32>> kept;
        QCOMPARE(FlashEraser::keptIntervalsProblem(text, flashSize, &kept), problem);
        // Kept as given, or none at all: an interval is never dropped.
        QList<QPair<quint32, quint32>> parsed;
        FlashEraser::parseIntervals(text, &parsed);
        if (!problem.isEmpty())
            parsed.clear();
        QCOMPARE(kept, parsed);
        // The window form needs no chip: the check before the port opens refuses it too.
        if (problem.contains("flash window"))
            QCOMPARE(FlashEraser::inputProblem(ErasePreserve, text), problem);
    }
};

QTEST_GUILESS_MAIN(TestKeptIntervals)
#include "test_keptintervals.moc"
