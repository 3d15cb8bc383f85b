// A register table row that names a file: the file's words go into the chip, a file of
// more bytes than any chip's flash holds is refused by its size before a byte is read or
// a word is sent (it was read whole into memory, however large, and sent word by word).
#include <QtTest>

#include <QRegularExpression>

#include "flash/regwriter.h"
#include "flashrig.h"

class TestRegFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void init()
    {
        receiveBuf.clear();
        waitingReply = true;  // the chip's answers go to the waits, as in an operation
        replyTimeout = 4000;  // a guard only: every wait ends on the answer
    }

    void fileRowOverTheLimit()
    {
        FlashRig rig;
        QVERIFY(rig.start(2));
        rig.chip = 2;
        const QString file = dir.filePath(QStringLiteral("words.bin"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const qint64 size = (qint64(16) << 20) + 1;  // a byte over 16 MiB, the most flash a chip holds
        QVERIFY(f.resize(size));
        f.close();
        // A word that did go out ends the run at once, so the test stays short either way.
        rig.sim.injectFault(QStringLiteral("wr"), SimChip::Fault::Disconnect);
        RegWriter w(*rig.link, rig.log);
        QCOMPARE(w.writeConfig({{"AT", file, "6000", QString()}}, nullptr, 2, false), 1);
        QVERIFY2(rig.log.has(QStringLiteral(" Error:Cannot read %1: the file is too large (%2 bytes, at most %3)")
                                 .arg(file).arg(size).arg(size - 1)),
                 qPrintable(rig.log.all()));
        const QStringList words = rig.sim.commands().filter(QRegularExpression("^wr"));
        QVERIFY2(words.isEmpty(), qPrintable(words.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestRegFile)
#include "test_regfile.moc"
