// Streaming record writer: record cutting, due marks for extended linear address records,
// 64 KB crossings, the end record and write failures; its output read back by the reader.
#include <QtTest>
#include <QTemporaryDir>
#include <cstdio>

#include "image/hexout.h"
#include "image/intelhex.h"

namespace {
// Runs `body` with an image open on a fresh file and returns the lines written.
template <typename F>
QStringList capture(F body, bool *finishedOk = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.hexf");
    if (!hexout_open(path))
        qFatal("cannot create %s", qPrintable(path));
    hexout_state s;
    hexout_init(&s);
    const bool ok = body(&s);
    if (finishedOk)
        *finishedOk = ok;
    if (!hexout_commit())
        qWarning("commit failed");
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    if (!all.isEmpty() && !all.endsWith("\r\n"))
        qWarning("last line without CR LF");
    return QString::fromLatin1(all.constData(), all.size()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QByteArray seq(int n, int first = 0)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(first + i);
    return b;
}

void put(hexout_state *s, const QByteArray &b)
{
    hexout_put_bytes(s, reinterpret_cast<const uint8_t *>(b.constData()), b.size());
}
}  // namespace

class HexoutTest : public QObject {
    Q_OBJECT
private slots:
    void positioning();
    void crossingA64KBoundary();
    void fullLineWaitsForNextByte();
    void earlierFileStaysUntilCommitted();
    void finishAlone();
    void lineLength();
    void segmentRecord();
    void sectionsReadBackAsParts();
    void srecCatReadsAcrossBoundaries();
    void writeFailureReported();
};

void HexoutTest::positioning()
{
    // No mark set: the first record goes out without an address record.
    QCOMPARE(capture([](hexout_state *s) {
                 hexout_set_address(s, 0x2100);
                 put(s, seq(4));
                 return hexout_finish(s);
             }),
             (QStringList{":0421000000010203D5", ":00000001FF"}));
    // Mark set by the caller after positioning: address record for 0000 first.
    QCOMPARE(capture([](hexout_state *s) {
                 hexout_set_address(s, 0x2100);
                 s->flags |= HEXOUT_FLAG_EXT_DUE;
                 put(s, seq(4));
                 return hexout_finish(s);
             }),
             (QStringList{":020000040000FA", ":0421000000010203D5", ":00000001FF"}));
    // A change of the upper half marks the record due by itself.
    QCOMPARE(capture([](hexout_state *s) {
                 hexout_set_address(s, 0x2100);
                 put(s, seq(2));
                 hexout_set_address(s, 0x11002800);
                 put(s, seq(2, 0xAA));
                 return hexout_finish(s);
             }),
             (QStringList{":022100000001DC", ":020000041100E9", ":02280000AAAB81", ":00000001FF"}));
}

void HexoutTest::crossingA64KBoundary()
{
    QCOMPARE(capture([](hexout_state *s) {
                 hexout_set_address(s, 0x1100FFF0);
                 s->flags |= HEXOUT_FLAG_EXT_DUE;
                 put(s, seq(40));
                 return hexout_finish(s);
             }),
             (QStringList{":020000041100E9", ":10FFF000000102030405060708090A0B0C0D0E0F89",
                          ":020000041101E8", ":10000000101112131415161718191A1B1C1D1E1F78",
                          ":080010002021222324252627CC", ":00000001FF"}));
}

void HexoutTest::fullLineWaitsForNextByte()
{
    QCOMPARE(capture([](hexout_state *s) {
                 put(s, seq(16));
                 return true;
             }),
             QStringList());
    bool ok = false;
    QCOMPARE(capture(
                 [](hexout_state *s) {
                     put(s, seq(16));
                     hexout_put_byte(s, 0x10);
                     return int(s->length) == 1;
                 },
                 &ok),
             QStringList{":10000000000102030405060708090A0B0C0D0E0F78"});
    QVERIFY(ok);
}

// The image replaces the file of its name only when committed: until then, and when
// it is dropped, the earlier file stays as it was and no temporary file is left.
void HexoutTest::earlierFileStaysUntilCommitted()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app_QMX3820.hexf");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(":00000001FF\r\n");
    }
    auto contents = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QVERIFY(hexout_open(path));
    hexout_state s;
    hexout_init(&s);
    hexout_set_address(&s, 0x2100);
    put(&s, seq(40));
    QVERIFY(hexout_finish(&s));
    QCOMPARE(contents(), QByteArray(":00000001FF\r\n"));
    hexout_discard();
    QCOMPARE(contents(), QByteArray(":00000001FF\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"app_QMX3820.hexf"});

    QVERIFY(hexout_open(path, WholeFile::Access::OwnerOnly));
    hexout_init(&s);
    hexout_set_address(&s, 0x2100);
    put(&s, seq(4));
    QVERIFY(hexout_finish(&s));
    QVERIFY(hexout_commit());
    QCOMPARE(contents(), QByteArray(":0421000000010203D5\r\n:00000001FF\r\n"));
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"app_QMX3820.hexf"});
}

void HexoutTest::finishAlone()
{
    QCOMPARE(capture([](hexout_state *s) { return hexout_finish(s); }), QStringList{":00000001FF"});
}

void HexoutTest::lineLength()
{
    QCOMPARE(capture([](hexout_state *s) {
                 hexout_set_line_length(s, 0x104);  // only the low 8 bits count: 4
                 put(s, seq(6));
                 hexout_set_line_length(s, 0);       // back to 16
                 hexout_set_address(s, 0x10);
                 put(s, seq(17));
                 return hexout_finish(s);
             }),
             (QStringList{":0400000000010203F6", ":020004000405F1",
                          ":10001000000102030405060708090A0B0C0D0E0F68", ":0100200010CF", ":00000001FF"}));
}

void HexoutTest::segmentRecord()
{
    QCOMPARE(capture([](hexout_state *s) {
                 hexout_set_address_segment(s, 0x100, 0x1000);
                 hexout_set_address_segment(s, 0x104, 0x1000);  // same segment: no record
                 hexout_ext_address(s, 0x1FFF, 4);
                 return hexout_finish(s);
             }),
             (QStringList{":020000021000EC", ":020000041FFFDC", ":00000001FF"}));
}

// How the packed-image generators use the writer: one section per position, each opened
// by its own address record; the reader must give one part per section.
void HexoutTest::sectionsReadBackAsParts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("packed.hexf");
    QVERIFY(hexout_open(path));
    hexout_state s;
    hexout_init(&s);
    const QList<QPair<quint32, QByteArray>> sections{
        {0x11002000, seq(0x24, 1)}, {0x11003000, seq(0x100, 2)}, {0x1FFF8020, seq(8, 3)}};
    for (const auto &sec : sections) {
        hexout_set_address(&s, sec.first);
        s.flags |= HEXOUT_FLAG_EXT_DUE;
        put(&s, sec.second);
        hexout_flush_line(&s);
    }
    QVERIFY(hexout_finish(&s));
    QVERIFY(hexout_commit());

    const HexReadResult r = readHexFile(path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.parts.size(), sections.size());
    for (int i = 0; i < sections.size(); ++i) {
        QCOMPARE(r.parts[i]->addrValue(), sections[i].first);
        QCOMPARE(r.parts[i]->bytes(), sections[i].second);
    }
}

// srec_cat, reading the writer's output, finds every byte at its address, also where a
// section runs over 64 KB boundaries and record lengths are odd.
void HexoutTest::srecCatReadsAcrossBoundaries()
{
    const QString srec = QStandardPaths::findExecutable("srec_cat");
    if (srec.isEmpty())
        QSKIP("srec_cat not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("span.hexf"), bin = dir.filePath("span.bin");
    QVERIFY(hexout_open(path));
    hexout_state s;
    hexout_init(&s);
    hexout_set_line_length(&s, 23);
    const QByteArray bytes = seq(0x20000 + 77, 5);  // 0x1100FFF3 .. past 0x11030000
    hexout_set_address(&s, 0x1100FFF3);
    s.flags |= HEXOUT_FLAG_EXT_DUE;
    put(&s, bytes);
    QVERIFY(hexout_finish(&s));
    QVERIFY(hexout_commit());

    QProcess p;
    p.start(srec, {path, "-Intel", "-offset", "-0x1100FFF3", "-o", bin, "-Binary"});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QFile f(bin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void HexoutTest::writeFailureReported()
{
    QString error;
    QVERIFY(!hexout_open("/nonexistent-dir/x.hexf", WholeFile::Access::Default, &error));
    QVERIFY2(error.startsWith("Cannot write /nonexistent-dir/x.hexf: "), qPrintable(error));
    QVERIFY(!hexout_commit());
    hexout_state s;
    hexout_init(&s);
    hexout_discard();  // no image open: every line is lost
    put(&s, seq(3));
    QVERIFY(!hexout_finish(&s));
    hexout_init(&s);
    QVERIFY(!s.write_failed);
}

QTEST_GUILESS_MAIN(HexoutTest)
#include "test_hexout.moc"
