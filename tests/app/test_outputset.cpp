// The files of one build: judged by the file each name leads to, staged whole, and
// renamed together only by commit(); dropped, they leave every earlier file and no
// temporary file.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "app/outputset.h"

// Checks a set of output files on real files in one temporary folder: which names it refuses to
// stage, what the disk shows meanwhile, and what remains after commit() or after the set is
// destroyed without it. Both tests share the folder, so initTestCase() makes its subfolder and its
// link once, and judgedByTheFile() clears the plain files at the start of a row. The helpers turn
// a bare name into a path there, and contents() gives a marker text for a file that cannot be
// opened, which tells it from an empty one.
class TestOutputSet : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString at(const QString &name) const { return dir.filePath(name); }
    void put(const QString &name, const QByteArray &bytes)
    {
        QFile f(at(name));
        // In a helper QVERIFY returns from the helper alone; the calling test is marked failed but
        // runs on.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }
    QByteArray contents(const QString &name) const
    {
        QFile f(at(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // Hidden and system entries count too, so a left-over dot file would show. The link "here"
    // leads to a folder and is not listed, so the clearing loop keeps it.
    QStringList names() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        // The link leads back to the folder itself: here/in.hex and in.hex are one file, though
        // the path texts differ.
        QVERIFY(QFile::link(dir.path(), at("here")));
    }

    // Which second name a set refuses after "out.hex" was staged by writer A, "in.hex" is
    // an input and "kept.hex" is kept.
    void judgedByTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");  // empty: staged
        QTest::newRow("an input by another spelling") << "sub/../in.hex" << "B" << QByteArray("x") << "an input of the build";
        QTest::newRow("an input through a folder link") << "here/in.hex" << "B" << QByteArray("x") << "an input of the build";
        QTest::newRow("an input by a second name") << "second.hex" << "B" << QByteArray("x") << "an input of the build";
        QTest::newRow("another writer's output, not made yet") << "here/out.hex" << "B" << QByteArray("x")
                                                               << "A and B would both write";
        QTest::newRow("the same writer again") << "out.hex" << "A" << QByteArray("again") << "";
        QTest::newRow("a kept file, other bytes") << "kept.hex" << "B" << QByteArray("new") << "the kept one";
        QTest::newRow("a kept file, its own bytes") << "kept.hex" << "B" << QByteArray("kept") << "";
        QTest::newRow("a file of its own") << "other.hex" << "B" << QByteArray("x") << "";
    }

    void judgedByTheFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, writer);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        // Without this the link() below would fail from the second row on, as second.hex would
        // exist already.
        for (const QString &n : names())
            QFile::remove(at(n));
        put("in.hex", "input");
        put("kept.hex", "kept");
        QVERIFY(::link(QFile::encodeName(at("in.hex")).constData(), QFile::encodeName(at("second.hex")).constData()) == 0);
        const QStringList before = names();
        {
            // The set is destroyed at the end of this block without commit(); names() was taken
            // before it, so whatever it left behind shows in the comparison.
            OutputSet set;
            set.addInputs({at("in.hex")});
            set.keep(at("kept.hex"), "the kept one");
            QString error;
            QVERIFY2(set.stage(at("out.hex"), "first", WholeFile::Access::Default, "A", &error), qPrintable(error));
            const bool staged = set.stage(at(name), bytes, WholeFile::Access::Default, writer, &error);
            QVERIFY2(staged == said.isEmpty(), qPrintable(error));
            // For a staged row the expected text is empty and contains() is true anyway; the check
            // above decides there.
            QVERIFY2(error.contains(said), qPrintable(error));
            // Nothing takes its name before commit(); the staged file reads whole.
            QCOMPARE(contents("in.hex"), QByteArray("input"));
            QCOMPARE(contents("kept.hex"), QByteArray("kept"));
            QVERIFY(!QFile::exists(at("out.hex")));
            QFile staging(set.readablePath(at("out.hex")));
            QVERIFY(staging.open(QIODevice::ReadOnly));
            // Staging out.hex twice as writer A replaces the first bytes, so that row reads
            // "again" and the others "first".
            QCOMPARE(staging.readAll(), name == "out.hex" ? bytes : QByteArray("first"));
        }
        // Dropped: every file as it was, no temporary file.
        QCOMPARE(names(), before);
        QCOMPARE(contents("in.hex"), QByteArray("input"));
    }

    void commitRenamesEveryOne()
    {
        put("a.hex", "earlier a");
        OutputSet set;
        QString error;
        QVERIFY(set.stage(at("a.hex"), "new a", WholeFile::Access::Default, "A", &error));
        QVERIFY(set.stage(at("b.hex"), "new b", WholeFile::Access::OwnerOnly, "B", &error));
        QCOMPARE(contents("a.hex"), QByteArray("earlier a"));
        QVERIFY2(set.commit(&error), qPrintable(error));
        QVERIFY(set.isEmpty());
        QCOMPARE(contents("a.hex"), QByteArray("new a"));
        QCOMPARE(contents("b.hex"), QByteArray("new b"));
        // Masked to the read bits of group and others, which must both be off after the rename.
        QCOMPARE(QFile::permissions(at("b.hex")) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        for (const QString &n : names())
            QVERIFY2(!n.endsWith(".tebrix-tmp"), qPrintable(n));
    }
};

QTEST_GUILESS_MAIN(TestOutputSet)
#include "test_outputset.moc"
