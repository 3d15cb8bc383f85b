// The window's bin-to-HEX, HEXO join and OTA steps through the HEX Merge page's fields:
// what they write, what they put into the fields, and that a failure is reported as one.
#include <QtTest>

#include <QLineEdit>
#include <QTemporaryDir>

#include "app/velmora.h"
#include "tests/fulldisk.h"
#include "tests/windowfixture.h"

class TestOtaWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
private slots:
    void initTestCase()
    {
        openWindow();
    }
    void cleanupTestCase() { closeWindow(); }

    // An empty FLA_ADDR used to truncate the earlier .hex and let the build go on.
    void binToHex()
    {
        writeFile("res.bin", QByteArray::fromHex("000102030405060708090A0B0C0D0E0FAABBCCDD"));
        writeFile("res.hex", "earlier");
        w->ui.hexFileLineEdit_4->setText(path("res.bin"));
        w->ui.appHexFileLineEdit->setText(path("app.hex"));
        w->ui.startAddrLineEdit_4->setText("");
        QCOMPARE(w->doGenerateBinToHexFile(), 1);
        QVERIFY(logged("FLA_ADDR is empty"));
        QCOMPARE(readFile("res.hex"), QByteArray("earlier"));
        QCOMPARE(w->ui.appHexFileLineEdit->text(), path("app.hex"));

        w->ui.startAddrLineEdit_4->setText("11005000");
        QCOMPARE(w->doGenerateBinToHexFile(), 0);
        QCOMPARE(w->ui.appHexFileLineEdit->text(), path("res.hex"));
        QCOMPARE(readFile("res.hex"),
                 QByteArray(":020000041100E9\r\n:10500000000102030405060708090A0B0C0D0E0F28\r\n"
                            ":04501000AABBCCDD8E\r\n:00000001FF\r\n"));
    }

    // "succeed!" only when the joined file was written.
    void hexoMerge()
    {
        writeFile("otp.hexo", ":040010001122334442\r\n:00000001FF\r\n");
        writeFile("app2.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
        w->ui.hexFileLineEdit_4->setText(path("otp.hexo"));
        w->ui.appHexFileLineEdit->setText(path("app2.hex"));
        QVERIFY(QDir(m_dir.path()).mkdir("otp_merge.hexo"));
        QCOMPARE(w->MergeHexoFile(), 1);
        QVERIFY(!logged("succeed!"));
        QVERIFY(QDir(m_dir.path()).rmdir("otp_merge.hexo"));
        QCOMPARE(w->MergeHexoFile(), 0);
        QVERIFY(logged("merge file: " + path("otp_merge.hexo") + " succeed!"));
        QCOMPARE(readFile("otp_merge.hexo"), QByteArray(":040010001122334442\n:0400000001020304F2\n:00000001FF\n"));
    }

    // Row 1 empty: the image is named after the application and the row stays empty; a
    // binary named in row 1 that cannot be read fails the step.
    void otaStep()
    {
        const HexPackList parts{HexPackPtr::create(HexPack::fromBytes("11005000", QByteArray(16, 'x')))};
        w->ui.hexFileLineEdit_4->setText("");
        w->ui.appHexFileLineEdit->setText(path("fw.hex"));
        QCOMPARE(w->doGenerateOtaImage(parts, false), 0);
        QCOMPARE(readFile("fw.ota.bin").size(), 4368);
        QCOMPARE(w->doGenerateOtaImage(parts, true), 0);
        QCOMPARE(readFile("fw.otac.bin").mid(4096, 4), QByteArray("SOIF"));
        QCOMPARE(w->ui.hexFileLineEdit_4->text(), QString());
        QVERIFY(!QFile::exists(path("fw.bin")));

        w->ui.hexFileLineEdit_4->setText(path("gone.bin"));
        QCOMPARE(w->doGenerateOtaImage(parts, false), 1);
        QVERIFY(logged(" Error:Cannot read " + QDir::toNativeSeparators(path("gone.bin"))));
        QVERIFY(!QFile::exists(path("gone.ota.bin")));
    }

    // A binary over 2 GiB cannot be held in memory; Qt read it as empty without an error,
    // and the steps went on to a 30-byte HEX file or an image of parts without data.
    void oversizeBinaryRefused()
    {
        QFile big(path("big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(1) << 31));  // sparse: no disk space taken
        big.close();
        const QString refusal = " Error:Cannot read " + QDir::toNativeSeparators(big.fileName()) + ": ";

        w->ui.hexFileLineEdit_4->setText(big.fileName());
        w->ui.startAddrLineEdit_4->setText("11005000");
        QCOMPARE(w->doGenerateBinToHexFile(), 1);
        QVERIFY(logged(refusal));
        QVERIFY(!QFile::exists(path("big.hex")));

        const HexPackList parts{HexPackPtr::create(HexPack::fromBytes("11005000", QByteArray(16, 'x')))};
        w->ui.appHexFileLineEdit->setText(path("fw.hex"));
        QCOMPARE(w->doGenerateOtaImage(parts, false), 1);
        QVERIFY(!QFile::exists(path("big.ota.bin")));
        QVERIFY(big.remove());
    }

    // On a full disk each step fails and the earlier output stays whole: images and HEX
    // files under the write buffer's size once became empty while the step succeeded.
    void stepsOnFullDisk()
    {
        FullDisk disk;
        if (!disk.available())
            QSKIP(qPrintable(disk.skipReason()));
        auto bytes = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const HexPackList parts{HexPackPtr::create(HexPack::fromBytes("11005000", QByteArray(5000, 'x')))};
        w->ui.hexFileLineEdit_4->setText("");
        w->ui.appHexFileLineEdit->setText(disk.file("fw.hex"));
        QCOMPARE(w->doGenerateOtaImage(parts, false), 0);
        const QByteArray image = bytes(disk.file("fw.ota.bin"));
        QVERIFY(!image.isEmpty());
        {
            QFile bin(disk.file("res.bin"));
            QVERIFY(bin.open(QIODevice::WriteOnly));
            QVERIFY(bin.write(QByteArray(300, '\x5A')) == 300);
        }
        w->ui.hexFileLineEdit_4->setText(disk.file("res.bin"));
        w->ui.startAddrLineEdit_4->setText("11005000");
        QCOMPARE(w->doGenerateBinToHexFile(), 0);
        const QByteArray hex = bytes(disk.file("res.hex"));
        QVERIFY(!hex.isEmpty());

        QVERIFY(disk.fill());
        w->ui.hexFileLineEdit_4->setText("");
        w->ui.appHexFileLineEdit->setText(disk.file("fw.hex"));
        const HexPackList other{HexPackPtr::create(HexPack::fromBytes("11005000", QByteArray(5000, 'y')))};
        const int otaStatus = w->doGenerateOtaImage(other, false);
        w->ui.hexFileLineEdit_4->setText(disk.file("res.bin"));
        w->ui.startAddrLineEdit_4->setText("11006000");
        const int hexStatus = w->doGenerateBinToHexFile();
        disk.release();
        QCOMPARE(otaStatus, 1);
        QCOMPARE(hexStatus, 1);
        QVERIFY(logged("Cannot write " + QDir::toNativeSeparators(disk.file("fw.ota.bin")) + ": "));
        QVERIFY(logged("Cannot write " + QDir::toNativeSeparators(disk.file("res.hex")) + ": "));
        QCOMPARE(bytes(disk.file("fw.ota.bin")), image);
        QCOMPARE(bytes(disk.file("res.hex")), hex);
    }
};

QTEST_MAIN(TestOtaWindow)
#include "test_ota_window.moc"
