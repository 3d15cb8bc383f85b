// The window's bin-to-HEX, HEXO join and OTA steps through the HEX Merge page's fields:
// what they write, what they put into the fields, and that a failure is reported as one.
#include <QtTest>

#include <QLineEdit>
#include <QTemporaryDir>

#include "app/velmora.h"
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
        writeFile("otp.hexo", ":0400100011223344CA\r\n:00000001FF\r\n");
        writeFile("app2.hex", ":00000001FF\r\n");
        w->ui.hexFileLineEdit_4->setText(path("otp.hexo"));
        w->ui.appHexFileLineEdit->setText(path("app2.hex"));
        QVERIFY(QDir(m_dir.path()).mkdir("otp_merge.hexo"));
        QCOMPARE(w->MergeHexoFile(), 1);
        QVERIFY(!logged("succeed!"));
        QVERIFY(QDir(m_dir.path()).rmdir("otp_merge.hexo"));
        QCOMPARE(w->MergeHexoFile(), 0);
        QVERIFY(logged("merge file: " + path("otp_merge.hexo") + " succeed!"));
        QCOMPARE(readFile("otp_merge.hexo"), QByteArray(":0400100011223344CA\n:00000001FF\n"));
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
};

QTEST_MAIN(TestOtaWindow)
#include "test_ota_window.moc"
