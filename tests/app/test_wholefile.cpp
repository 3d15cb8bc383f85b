// WholeFile on a file system that runs out of space: a write is whole or leaves the old
// file (or no file) and no temporary file behind, and says why it failed.
#include "app/wholefile.h"
#include "tests/fulldisk.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// Drives WholeFile through its one-call write and read and through separate stage and commit
// steps, checking both the result and what is left in the folder. The disk-space tests put an old
// file in place, fill the disk to a set amount of free space, write, and then compare contents and
// directory entries. The other tests use an ordinary temporary folder for permissions, staging,
// bad targets and oversized reads. The helpers here use plain QFile, so setup and checks do not
// rely on the class under test.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    // Steps of 7 through the alphabet give A, H, O, V, C and so on, repeating after 26 bytes, so
    // lost or shifted bytes usually show in a comparison.
    for (int i = 0; i < size; ++i)
        bytes[i] = char('A' + (i * 7) % 26);
    return bytes;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one, which matters when an
    // empty file is the expected result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // flush() pushes Qt's buffer to the system, so a lack of space is reported here and not lost
    // when the file closes.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

class TestWholeFile : public QObject {
    Q_OBJECT

private slots:
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void writeThatFitsReplacesFile_data();
    void writeThatFitsReplacesFile();
    void ownerOnlyFile();
    void stagedFilesTouchNothingUntilCommitted();
    void unwritableTarget();
    void readIsWholeOrRefused();
};

void TestWholeFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<qint64>("spaceLeft");
    QTest::addColumn<int>("size");
    // Under the stream buffer the bytes only leave it at the final flush.
    QTest::newRow("small, old file") << true << qint64(0) << 200;
    QTest::newRow("small, no file") << false << qint64(0) << 200;
    QTest::newRow("large, old file") << true << qint64(0) << 300 * 1024;
    // 65536 of 307200 bytes are free, so the write can start and then fails with part of the data
    // already stored.
    QTest::newRow("large, runs out part-way") << true << qint64(64 * 1024) << 300 * 1024;
}

void TestWholeFile::failedWriteKeepsOldFile()
{
    QFETCH(bool, oldFile);
    QFETCH(qint64, spaceLeft);
    QFETCH(int, size);
    FullDisk disk;
    if (!disk.available())
        QSKIP(qPrintable(disk.skipReason()));
    const QString target = disk.file(QStringLiteral("keys.sec.csv"));
    const QByteArray old = "the previous keys\n";
    if (oldFile)
        QVERIFY(put(target, old));
    // Filled only after the old file is written, which would otherwise find no room itself.
    QVERIFY(disk.fill(spaceLeft));

    QString error;
    QVERIFY(!WholeFile::write(target, pattern(size), &error));
    disk.release();

    QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(target) + ": "),
             qPrintable(error));
    // The reason after the colon must be there and must not be Qt's placeholder text for an error
    // it has no details on.
    QVERIFY2(!error.endsWith(": ") && !error.contains("Unknown error"), qPrintable(error));
    if (oldFile) {
        QCOMPARE(contents(target), old);
        // Comparing the whole listing also catches a temporary file left beside the target.
        QCOMPARE(disk.entries(), QStringList{QStringLiteral("keys.sec.csv")});
    } else {
        QVERIFY(!QFile::exists(target));
        QCOMPARE(disk.entries(), QStringList{});
    }
}

void TestWholeFile::writeThatFitsReplacesFile_data()
{
    QTest::addColumn<int>("size");
    // Zero bytes is a valid write: the 5000 old bytes must give way to an empty file, not be kept.
    QTest::newRow("empty") << 0;
    QTest::newRow("small") << 200;
    QTest::newRow("large") << 300 * 1024;
}

void TestWholeFile::writeThatFitsReplacesFile()
{
    QFETCH(int, size);
    FullDisk disk;
    if (!disk.available())
        QSKIP(qPrintable(disk.skipReason()));
    const QString target = disk.file(QStringLiteral("image.ota.bin"));
    // 5000 bytes lies between the small and large sizes, so the new file is shorter than the old
    // one in one case and longer in another. A leftover tail would show in the short case.
    QVERIFY(put(target, pattern(5000)));
    // 512 KiB holds the largest new file, 300 KiB, while the old one still exists beside it.
    QVERIFY(disk.fill(512 * 1024));

    QString error;
    QVERIFY2(WholeFile::write(target, pattern(size), &error), qPrintable(error));
    QCOMPARE(contents(target), pattern(size));
    QCOMPARE(disk.entries(), QStringList{QStringLiteral("image.ota.bin")});
}

void TestWholeFile::ownerOnlyFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("keys.sec.csv"));
    QVERIFY(put(target, "old"));
    // Group and others can read the old file, so the check below fails if the replacement takes
    // over its permissions.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    QVERIFY(WholeFile::write(target, "secret\n", WholeFile::Access::OwnerOnly));
    QCOMPARE(contents(target), QByteArray("secret\n"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Only the group and other bits are compared; the owner's bits are left out of the mask.
    QCOMPARE(QFileInfo(target).permissions() & others, QFileDevice::Permissions());
}

void TestWholeFile::stagedFilesTouchNothingUntilCommitted()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.sec.csv"));
    const QString second = dir.filePath(QStringLiteral("efuse_wr.csv"));
    QVERIFY(put(first, "old a"));
    QVERIFY(put(second, "old b"));
    {
        // The inner block ends the life of both objects before the folder is counted, so b's
        // destructor has run by then.
        WholeFile a(first), b(second);
        QVERIFY(a.stage("new a"));
        QVERIFY(b.stage("new b"));
        // Staging alone must leave the target's contents as they were; commit() is what puts the
        // new ones in place.
        QCOMPARE(contents(first), QByteArray("old a"));
        QVERIFY(a.commit());
        QCOMPARE(contents(first), QByteArray("new a"));
        // b goes uncommitted: its target stays and its temporary file goes with it.
    }
    QCOMPARE(contents(second), QByteArray("old b"));
    // QDir::Hidden counts dot-named temporary files too, so 2 means just the two targets remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    QString error;
    WholeFile never(first);
    // Committing with nothing staged fails, and the message still names the target.
    QVERIFY(!never.commit(&error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(first)), qPrintable(error));
}

void TestWholeFile::unwritableTarget()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!WholeFile::write(dir.path(), "x", &error));  // a folder
    QVERIFY2(error.startsWith("Cannot write " + QDir::toNativeSeparators(dir.path()) + ": "), qPrintable(error));
    QVERIFY(!WholeFile::write(QString(), "x", &error));
    QVERIFY(!WholeFile::write(dir.filePath("no/such/folder/x.bin"), "x", &error));
    // A missing parent folder is an error; the write must not create even the first level of the
    // path.
    QVERIFY(!QFile::exists(dir.filePath("no")));
}

// Qt gives a file over 2 GiB back as empty, without an error.
void TestWholeFile::readIsWholeOrRefused()
{
    QTemporaryDir dir;
    const QString small = dir.filePath("small.bin"), big = dir.filePath("big.bin");
    QVERIFY(put(small, pattern(3000)));
    QByteArray bytes;
    QVERIFY(WholeFile::read(small, &bytes));
    QCOMPARE(bytes, pattern(3000));

    QFile file(big);
    // 2^31 + 1 is 2147483649 bytes. The cast comes before the shift because the value does not fit
    // in a 32-bit int.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize((qint64(1) << 31) + 1));  // sparse
    file.close();
    QString error;
    QVERIFY(!WholeFile::read(big, &bytes, &error));
    // bytes still held the 3000 bytes of the earlier read, so this shows that a refused read
    // clears the caller's buffer.
    QVERIFY(bytes.isEmpty());
    QVERIFY2(error.startsWith("Cannot read " + QDir::toNativeSeparators(big) + ": "), qPrintable(error));
    QVERIFY(!WholeFile::read(dir.filePath("missing.bin"), &bytes, &error));
    QVERIFY2(error.startsWith("Cannot read "), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "test_wholefile.moc"
