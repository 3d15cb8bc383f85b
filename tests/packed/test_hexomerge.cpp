// HEXO join: trailing end records and empty lines of the ".hexo" go, the application text
// follows unchanged, LF line ends; an input or output that fails is a failure.
#include <QtTest>
#include <QTemporaryDir>

#include "packed/hexomerge.h"

class HexoMergeTest : public QObject {
    Q_OBJECT
private slots:
    void mergeText_data();
    void mergeText();
    void files();
    void failures();
};

void HexoMergeTest::mergeText_data()
{
    QTest::addColumn<QByteArray>("hexo");
    QTest::addColumn<QByteArray>("merged");
    const QByteArray app = ":0400000001020304F2\n:00000001FF\n";
    QTest::newRow("end record and empty line dropped")
        << QByteArray(":020000041FFFDC\n:040010001122334442\n:00000001FF\n\n")
        << QByteArray(":020000041FFFDC\n:040010001122334442\n") + app;
    QTest::newRow("last line a data record: all kept")
        << QByteArray(":020000041FFFDC\n:040010001122334442")
        << QByteArray(":020000041FFFDC\n:040010001122334442\n") + app;
    QTest::newRow("only empty lines and :00 records") << QByteArray("\n:00000001FF\n\n:0000000AF6\n\n")
                                                      << app;
    QTest::newRow("empty hexo") << QByteArray() << app;
}

void HexoMergeTest::mergeText()
{
    QFETCH(QByteArray, hexo);
    QFETCH(QByteArray, merged);
    QCOMPARE(HexoMerge::mergeText(hexo, ":0400000001020304F2\n:00000001FF\n"), merged);
}

// CR LF inputs give LF output; an ".ihex" application is copied as it stands.
void HexoMergeTest::files()
{
    QTemporaryDir dir;
    QFile hexo(dir.filePath("boot.v1.hexo")), app(dir.filePath("app.ihex"));
    QVERIFY(hexo.open(QIODevice::WriteOnly));
    hexo.write(":020000041FFFDC\r\n:040010001122334442\r\n:00000001FF\r\n");
    hexo.close();
    QVERIFY(app.open(QIODevice::WriteOnly));
    app.write(":0418380001020304A2\r\n:00000001FF\r\n");
    app.close();
    const HexoMerge::Result r = HexoMerge::mergeFiles(hexo.fileName(), app.fileName());
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.outputPath, dir.filePath("boot.v1_merge.hexo"));
    QFile out(r.outputPath);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), QByteArray(":020000041FFFDC\n:040010001122334442\n"
                                       ":0418380001020304A2\n:00000001FF\n"));
}

void HexoMergeTest::failures()
{
    QTemporaryDir dir;
    QFile hexo(dir.filePath("img.hexo"));
    QVERIFY(hexo.open(QIODevice::WriteOnly));
    hexo.write(":040010001122334442\n:00000001FF\n");
    hexo.close();
    QCOMPARE(HexoMerge::mergeFiles(dir.filePath("none.hexo"), hexo.fileName()).error,
             QString("Cannot open hexo file"));
    QCOMPARE(HexoMerge::mergeFiles(hexo.fileName(), dir.filePath("none.hex")).error,
             QString("Cannot open ihex file"));
    // The output name is taken by a folder: nothing can be written, and that is a failure.
    QFile app(dir.filePath("app.hex"));
    QVERIFY(app.open(QIODevice::WriteOnly));
    app.write(":0400000001020304F2\n:00000001FF\n");
    app.close();
    QVERIFY(QDir(dir.path()).mkdir("img_merge.hexo"));
    const HexoMerge::Result r = HexoMerge::mergeFiles(hexo.fileName(), app.fileName());
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains("img_merge.hexo"));
}

QTEST_GUILESS_MAIN(HexoMergeTest)
#include "test_hexomerge.moc"
