// Packed images from the console as a user makes them: the built program in its own
// process, the simulated boot loader on a pseudo-terminal as the chip. The image is read
// back with srec_cat, and what the chip holds afterwards is compared with it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "image/hexpack.h"
#include "image/intelhex.h"
#include "simchip.h"
#include "tests/console/toolprocess.h"
#include "srecreader.h"
#include "partfixture.h"

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
};

QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(QRandomGenerator::global()->bounded(256));
    return b;
}


}  // namespace

class TestPackedConsole : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QString path(const QString &name) const { return work.filePath(name); }

    ToolRun runTool(const QStringList &args)
    {
        const ToolOutput o = runTebrix(work.path(), args, 120000);
        ToolRun r;
        r.exitCode = o.exitCode;
        r.out = o.out + o.err;
        return r;
    }

    // Chip flash holds what the image holds at every one of its ranges.
    void verifyFlash(const SimChip &chip, const QString &image)
    {
        QString error;
        const auto ranges = SrecReader::ranges(image, &error);
        QVERIFY2(!ranges.isEmpty(), qPrintable(error));
        for (const auto &r : ranges) {
            const int n = int(r.second - r.first);
            QVERIFY2(r.first >= 0x11000000, qPrintable(QString::number(r.first, 16)));
            QVERIFY2(chip.flash(r.first - 0x11000000, n) == SrecReader::bytes(image, r.first, n, &error),
                     qPrintable(QStringLiteral("flash at %1").arg(r.first, 0, 16)));
        }
    }

    static QByteArray imageBytes(const QString &image, quint32 start, int length)
    {
        QString error;
        return SrecReader::bytes(image, start, quint32(length), &error);
    }

    QString only(const QString &pattern)
    {
        const QStringList found = QDir(work.path()).entryList({pattern}, QDir::Files);
        return found.size() == 1 ? path(found.first()) : QString();
    }

    QByteArray xip, app;

    // The device secrets and constants a SEC_MIC build of a QMX3820 asks of keys.ini.
    void writeKeysIni()
    {
        QFile keys(path("keys.ini"));
        QVERIFY(keys.open(QIODevice::WriteOnly));
        keys.write("[image]\nhex_key_text=TestKeyText16chr\nccm_nonce_text=CcmNonceText-16c\naad_sec_mic=0x5A\n"
                   "aad_chip_id=165\n[ccm_variant]\nb0_flags=0x3B\nctr_flags=0x07\ncounter_step=0x0101\n"
                   "[iv_block]\nlfsr_taps=\"14,13\"\nadvance_bits=\"0,3,5,8,11,14\"\nchip_id_seed=0x1234\n"
                   "random_seed_mask=0x4001\n");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        // An XIP part in flash and a RAM part, as a QMX3820 application has them.
        xip = randomBytes(600);
        app = randomBytes(64);
        QString error;
        QVERIFY2(writeHexPackFile(path("app.hex"), {part(0x11020000, xip), part(0x1FFF4800, app)}, &error),
                 qPrintable(error));
    }

    // "-w app.hex": the image is built for the connected chip, then written.
    void writePlainHex()
    {
        SimChip chip;
        QVERIFY(chip.start());
        chip.setFlash(0, QByteArray(0x30000, '\0'));  // only an erase brings back FF
        const ToolRun r = runTool({"-P", chip.portPath(), "-w", path("app.hex"), "-e", "1"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        const QString image = path("app_QMX3820.hexf");
        QVERIFY2(QFileInfo::exists(image), qPrintable(r.out));
        QCOMPARE(imageBytes(image, 0x11020000, xip.size()), xip);
        QCOMPARE(imageBytes(image, 0x11011000, app.size()), app);
        QVERIFY(!imageBytes(image, 0x11002000, 16).isEmpty());  // the table
        verifyFlash(chip, image);
    }

    // "-c": the merge builds the image for the connected chip under its CRC-stamped
    // name; a second run writes that image.
    void mergeThenWrite()
    {
        SimChip chip;
        QVERIFY(chip.start());
        QFile res(path("res.bin"));
        QVERIFY(res.open(QIODevice::WriteOnly));
        const QByteArray resBytes = randomBytes(300);
        res.write(resBytes);
        res.close();
        ToolRun r = runTool({"-c", "-M", "NO", "-p", path("app.hex"), "-B", path("res.bin"), "-A", "11040000",
                             "-P", chip.portPath()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("[HEXF Generation]::DONE !!!")), qPrintable(r.out));
        const QString image = only(QStringLiteral("app_QMX3820_????????.hexf"));
        QVERIFY2(!image.isEmpty(), qPrintable(r.out));
        QCOMPARE(imageBytes(image, 0x11040000, resBytes.size()), resBytes);
        QCOMPARE(imageBytes(image, 0x11020000, xip.size()), xip);

        chip.setFlash(0, QByteArray(0x50000, '\0'));
        r = runTool({"-P", chip.portPath(), "-w", image, "-e", "1"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        verifyFlash(chip, image);
    }

    // The binary resource address: a value over 32 bits once read as 0, and a resource
    // running past FFFFFFFF wrapped round to 00000000, both with exit code 0.
    void resourceAddress_data()
    {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("over 32 bits") << "123456789" << 1 << "Error: The input address 123456789 of -A is beyond 32 bits";
        QTest::newRow("not hex") << "1104000G" << 1 << "Error: The input address is not a legal hexidecimal number";
        QTest::newRow("runs past FFFFFFFF") << "FFFFFF00" << 1 << "Binary resource 0 runs past address FFFFFFFF";
        QTest::newRow("in flash") << "11040000" << 0 << "[HEXF Generation]::DONE !!!";
    }
    void resourceAddress()
    {
        QFETCH(QString, addr);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        SimChip chip;
        QVERIFY(chip.start());
        QFile res(path("res512.bin"));
        QVERIFY(res.open(QIODevice::WriteOnly));
        const QByteArray resBytes = randomBytes(512);
        QCOMPARE(res.write(resBytes), qint64(512));
        res.close();
        for (const QString &old : QDir(work.path()).entryList({"app_QMX3820*.hexf"}, QDir::Files))
            QVERIFY(QFile::remove(path(old)));
        const ToolRun r = runTool({"-c", "-M", "NO", "-p", path("app.hex"), "-B", res.fileName(), "-A", addr,
                                   "-P", chip.portPath()});
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.out));
        QVERIFY2(r.out.contains(says), qPrintable(r.out));
        if (exitCode == 0) {
            const QString image = only(QStringLiteral("app_QMX3820_????????.hexf"));
            QCOMPARE(imageBytes(image, addr.toUInt(nullptr, 16), resBytes.size()), resBytes);
        } else {
            QVERIFY(only(QStringLiteral("app_QMX3820_????????.hexf")).isEmpty());
        }
    }

    // An OTA layout (Single Has FCT) for the connected QMX3820: boot parts back to back
    // from 0x11005000 with 8 zero bytes between them, the application at 0x30000, both
    // tables present.
    void mergeOta()
    {
        SimChip chip;
        QVERIFY(chip.start());
        const QByteArray b1 = randomBytes(64), b2 = randomBytes(32), b3 = randomBytes(128);
        QString error;
        QVERIFY2(writeHexPackFile(path("boot.hex"), {part(0x1FFF0000, b1), part(0x1FFF1838, b2), part(0x1FFF4800, b3)},
                                  &error),
                 qPrintable(error));
        const ToolRun r = runTool({"-c", "-M", "SH", "-b", path("boot.hex"), "-p", path("app.hex"), "-P",
                                   chip.portPath()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        const QRegularExpression done(QStringLiteral("\\[HEXF Generation\\] Success: (\\S+) !!!"));
        const QString image = done.match(r.out).captured(1);
        QVERIFY2(QFileInfo(image).fileName().startsWith(QStringLiteral("app_QMX3820_")), qPrintable(r.out));
        const QByteArray gap(8, '\0');
        QCOMPARE(imageBytes(image, 0x11005000, 64 + 8 + 32 + 8 + 128), b1 + gap + b2 + gap + b3);
        QCOMPARE(imageBytes(image, 0x30000, app.size()), app);
        QCOMPARE(imageBytes(image, 0x11020000, xip.size()), xip);
        QVERIFY(!imageBytes(image, 0x11002000, 16).isEmpty());
        QVERIFY(!imageBytes(image, 0x11003000, 16).isEmpty());
    }

    // A file of more parts than the section table holds, as "-c" and "--generateHexf" build
    // it for a QMX3820 without OTA: refused by its count, naming it, before any part is
    // loaded or logged (the table of one part more is never made); one of as many parts is
    // built. An address record no data follows is a part of the table too.
    void partsCountedBeforeTheBuild_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("dataParts");
        QTest::addColumn<bool>("trailingAddress");
        QTest::addColumn<int>("exitCode");
        const QStringList merge{"-c", "-M", "NO", "-v", "3820", "-p"};
        const QStringList generate{"-v", "3820", "--generateHexf"};
        QTest::newRow("merge, as many as the table holds") << merge << 33 << false << 0;
        QTest::newRow("merge, one more") << merge << 34 << false << 1;
        QTest::newRow("merge, one more: an address record no data follows") << merge << 33 << true << 1;
        QTest::newRow("merge, 200000") << merge << 200000 << false << 1;
        QTest::newRow("generation, 200000") << generate << 200000 << false << 1;
    }
    void partsCountedBeforeTheBuild()
    {
        QFETCH(QStringList, args);
        QFETCH(int, dataParts);
        QFETCH(bool, trailingAddress);
        QFETCH(int, exitCode);
        const int parts = dataParts + (trailingAddress ? 1 : 0);
        QByteArray text;
        for (int i = 0; i < dataParts; ++i) {
            const quint32 a = 0x11010000u + 16u * quint32(i);
            text += hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(a >> 16, 16).rightJustified(4, '0')))
                + hexRecord(0, quint16(a), QByteArray(1, char(i)));
        }
        if (trailingAddress)
            text += hexRecord(4, 0, QByteArray::fromHex("1180"));
        text += hexEndRecord();
        QFile f(path("many.hex"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(text), qint64(text.size()));
        f.close();
        for (const QString &old : QDir(work.path()).entryList({"many_QMX3820*"}, QDir::Files))
            QVERIFY(QFile::remove(path(old)));

        const ToolRun r = runTool(args + QStringList{path("many.hex")});
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.out.right(2000)));
        if (exitCode == 0) {
            QVERIFY2(r.out.contains(QStringLiteral("[HEXF Generation]::DONE !!!")), qPrintable(r.out));
            QCOMPARE(r.out.count(QStringLiteral("[hexPack]: ")), parts);
            return;
        }
        QVERIFY2(r.out.contains(QStringLiteral(" Error:BuildSectionsFlash: %1 parts, but the section table holds 33 "
                                               "entries at most").arg(parts)),
                 qPrintable(r.out.right(2000)));
        QVERIFY2(!r.out.contains(QStringLiteral("[hexPack]")), qPrintable(r.out.right(2000)));
        QVERIFY2(!r.out.contains(QStringLiteral("Load AppHEx")), qPrintable(r.out.right(2000)));
        QVERIFY(QDir(work.path()).entryList({"many_QMX3820*"}, QDir::Files).isEmpty());
    }

    // ENC_IV for a QMX3802 named on the command line, with keys.ini lacking the IV walk
    // settings: no IV block can be made for 0x2300, so no image the chip could not
    // decrypt is reported built.
    void encIvWithoutIvBlockFails()
    {
        {
            QFile keys(path("keys.ini"));
            QVERIFY(keys.open(QIODevice::WriteOnly));
            keys.write("[image]\nhex_key_text=TestKeyText16chr\n[ccm_variant]\nb0_flags=0x3B\nctr_flags=0x07\n"
                       "counter_step=0x0101\n");
        }
        const ToolRun r = runTool({"-c", "-M", "NO", "-p", path("app.hex"), "-v", "3802", "-E", "iv_0123456789abc"});
        QFile::remove(path("keys.ini"));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("No IV block")), qPrintable(r.out));
        QVERIFY2(!r.out.contains(QStringLiteral("Success")), qPrintable(r.out));
        QVERIFY(only(QStringLiteral("app_QMX3802_????????.hexf")).isEmpty());
    }

    // A build that fails says so, exits non-zero and leaves the earlier file of the
    // image's name as it was: here the resource is placed first and the XIP part then
    // finds it in its way.
    void mergeOverlapFails()
    {
        SimChip chip;
        QVERIFY(chip.start());
        QFile earlier(path("app_QMX3820.hexf"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(":00000001FF\r\n");
        earlier.close();
        const ToolRun r = runTool({"-c", "-M", "NO", "-p", path("app.hex"), "-B", path("res.bin"), "-A", "11020100",
                                   "-P", chip.portPath()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("XIP address address overlap")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("\"Status\":\"Fail\",\"Code\":10")), qPrintable(r.out));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray(":00000001FF\r\n"));
        QVERIFY(!QFile::exists(path("app_QMX3820.hexf.tebrix-tmp")));
    }

    // A production run of a QMX3820 with a security pack as GenKey writes it: the image is
    // built with the line's keys (SEC_MIC), then the line's words go into the chip's key
    // area. Standard output and the log saved under backup/ name the words by address and
    // column; no key, IV or MIC shows there, whole, by word or in the chip's byte order.
    // (The image written is one without a key block of its own: the simulated flash keeps
    // cleared bits, so words written over the built image's key block would not read back.)
    void secPackRunLogsNoKey()
    {
        writeKeysIni();
        const QStringList names = {"sec_key", "sec_plaintext", "sec_mic", "iv", "g_sec_key",
                                   "ota_sec_key", "ota_plaintext", "ota_sec_mic", "g_ota_sec_key"};
        const QStringList addrs = {"2808", "2810", "2820", "2830", "FFF0", "2908", "2910", "2920", "FFF1"};
        QStringList values;
        for (const QString &a : addrs)
            values << QString::fromLatin1(randomBytes(a.endsWith("08") ? 8 : 16).toHex());
        // The IV field shows the IV's bytes as characters: letters here, to be found as text.
        QByteArray ivLetters;
        for (int i = 0; i < 16; ++i)
            ivLetters += char('A' + QRandomGenerator::global()->bounded(26));
        values[3] = QString::fromLatin1(ivLetters.toHex());
        QStringList headers, cells;
        for (int i = 0; i < names.size(); ++i) {
            headers << "#" + names[i];
            cells << addrs[i] + "-M";
        }
        QFile pack(path("lot8.sec.csv"));
        QVERIFY(pack.open(QIODevice::WriteOnly));
        pack.write((headers.join(',') + '\n' + cells.join(',') + '\n' + values.join(',') + '\n').toLatin1());
        pack.close();
        QDir(path("backup")).removeRecursively();

        QString error;
        QVERIFY2(writeHexPackFile(path("plain.hexf"), {part(0x11003000, randomBytes(64))}, &error), qPrintable(error));

        SimChip chip;
        QVERIFY(chip.start());
        const ToolRun r = runTool({"-c", "-M", "NO", "-p", path("app.hex"), "-E", "mic", "-f", path("lot8.sec.csv"),
                                   "-l", "1", "-e", "1", "-w", path("plain.hexf"), "-P", chip.portPath()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains("[HEXF Generation]::DONE !!!"), qPrintable(r.out));
        QVERIFY2(r.out.contains("write address: 0x2808 (sec_key)"), qPrintable(r.out));
        QVERIFY2(r.out.contains("write address: 0x291c (ota_plaintext)"), qPrintable(r.out));

        // The chip holds every word of the line's key area, each least significant byte first.
        for (int i = 0; i < addrs.size(); ++i) {
            if (addrs[i].startsWith("FFF"))
                continue;
            QByteArray chipOrder;
            for (int w = 0; w < values[i].size(); w += 8) {
                QByteArray word = QByteArray::fromHex(values[i].mid(w, 8).toLatin1());
                std::reverse(word.begin(), word.end());
                chipOrder += word;
            }
            QCOMPARE(chip.flash(addrs[i].toInt(nullptr, 16), chipOrder.size()).toHex(), chipOrder.toHex());
        }

        QString logs;
        const QDir backup(path("backup"));
        for (const QString &name : backup.entryList({"*.log"}, QDir::Files)) {
            QFile f(backup.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            logs += QString::fromLocal8Bit(bytes.constData(), bytes.size());
        }
        QVERIFY2(logs.contains("write address: 0x2808 (sec_key)"), qPrintable(logs));
        for (const QString &value : values) {
            QStringList forms{value};
            QString reversedWords;
            for (int w = 0; w < value.size(); w += 8) {
                const QString word = value.mid(w, 8);
                QString bytesReversed;
                for (int b = 6; b >= 0; b -= 2)
                    bytesReversed += word.mid(b, 2);
                forms << word << bytesReversed;
                reversedWords.prepend(word);
            }
            // The IV field's characters: every byte, a zero one too (the QByteArray form of
            // fromLatin1 would stop there and search for a letter or nothing).
            const QByteArray ivChars = QByteArray::fromHex(value.toLatin1()).left(13);
            forms << reversedWords << QString::fromLatin1(ivChars.constData(), ivChars.size());
            for (const QString &form : forms) {
                QVERIFY(form.size() >= 8);
                QVERIFY2(!r.out.contains(form, Qt::CaseInsensitive), qPrintable(form + " in\n" + r.out));
                QVERIFY2(!logs.contains(form, Qt::CaseInsensitive), qPrintable(form + " in\n" + logs));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPackedConsole)
#include "test_packed_console.moc"
