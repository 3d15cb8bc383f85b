// The readers of files that come from outside, each given what a hostile or careless
// file system puts at a name: a FIFO, a link to a device, a NUL byte in a text, a file
// over the kind's limit, and a file another program changes while it is read. Each is
// refused with a line naming the file and the reason, or read whole; none waits, and
// none reads a file it refuses by its size.
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "app/settingstext.h"
#include "app/startupsettings.h"
#include "app/wholefile.h"
#include "hci/sysfile.h"
#include "link/terminal.h"
#include "packed/bin2hex.h"
#include "packed/otafileio.h"
#include "settings/projectfile.h"
#include "tests/hostilefiles.h"

namespace {

bool put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// What a reader made of a file: whether it took it, and the line it gave.
struct Outcome {
    bool taken = false;
    QString line;
};

struct Reader {
    qint64 limit;
    bool text;  // a NUL byte is refused
    std::function<Outcome(const QString &path)> read;
};

Outcome settingsOutcome(SettingsText::ReadStatus status, const QString &error)
{
    return {status == SettingsText::ReadStatus::Read, error};
}

QMap<QString, Reader> readers()
{
    QMap<QString, Reader> r;
    r.insert("text file", {ReadLimit::kText, true, [](const QString &path) {
                               QByteArray bytes;
                               Outcome o;
                               o.taken = WholeFile::readText(path, ReadLimit::kText, &bytes, &o.line);
                               return o;
                           }});
    r.insert("settings file", {ReadLimit::kSettings, true, [](const QString &path) {
                                   QString error;
                                   bool used = false;
                                   const auto status = SettingsText::read(path, [&used](QSettings &) { used = true; }, &error);
                                   if (status == SettingsText::ReadStatus::Refused && used)
                                       error = "a refused file was handed on as one without keys";
                                   return Outcome{status == SettingsText::ReadStatus::Read, error};
                               }});
    r.insert("config.ini", {ReadLimit::kSettings, true, [](const QString &path) {
                                const StartupSettings::Values v =
                                    StartupSettings::Read(path, 2, StartupSettings::ModelNames(), {});
                                return Outcome{v.refused.isEmpty(), v.refused.join('\n')};
                            }});
    r.insert("project", {ReadLimit::kSettings, true, [](const QString &path) {
                             projectfile::ProjectData d;
                             QString error;
                             return settingsOutcome(projectfile::readProject(path, false, &d, &error), error);
                         }});
    r.insert("sequence project", {ReadLimit::kSettings, true, [](const QString &path) {
                                      projectfile::ProjectData d;
                                      QString error;
                                      return settingsOutcome(projectfile::readProject(path, true, &d, &error), error);
                                  }});
    r.insert("multi-port project", {ReadLimit::kSettings, true, [](const QString &path) {
                                        projectfile::MultiData d;
                                        QString error;
                                        return settingsOutcome(projectfile::readMulti(path, &d, &error), error);
                                    }});
    r.insert("binary image", {ReadLimit::kImage, false, [](const QString &path) {
                                  QByteArray bytes;
                                  Outcome o;
                                  o.taken = OtaFileIo::readWhole(path, &bytes, &o.line);
                                  return o;
                              }});
    r.insert("binary to HEX", {ReadLimit::kImage, false, [](const QString &path) {
                                   const Bin2Hex::Result result = Bin2Hex::convertFile(path, "11000000");
                                   return Outcome{result.ok, result.error};
                               }});
    return r;
}

}  // namespace

class TestReaders : public QObject {
    Q_OBJECT

private slots:
    void changedWhileReadFails_data();
    void changedWhileReadFails();
    void everyReaderJudgesTheFile_data();
    void everyReaderJudgesTheFile();
    void textsKeepEveryByte();
    void splitValuesAreNamed_data();
    void splitValuesAreNamed();
};

void TestReaders::changedWhileReadFails_data()
{
    QTest::addColumn<qint64>("sizeAfter");  // -1: untouched
    QTest::addColumn<bool>("taken");
    QTest::newRow("untouched") << qint64(-1) << true;
    QTest::newRow("cut short") << qint64(3 << 19) << false;
    QTest::newRow("cut to nothing") << qint64(0) << false;
    QTest::newRow("made longer") << qint64((3 << 20) + 10) << false;
    QTest::newRow("rewritten at the same size") << qint64(3 << 20) << false;
}

// The file changes after the first piece was read, as another program could change it:
// its size, or its bytes at the same size.
void TestReaders::changedWhileReadFails()
{
    QFETCH(qint64, sizeAfter);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    const QString path = dir.filePath("image.bin");
    QByteArray original(3 << 20, '\0');
    for (int i = 0; i < original.size(); ++i)
        original[i] = char(i * 31 + (i >> 9));
    QVERIFY(put(path, original));
    bool changed = false;
    WholeFile::setReadHook([&](qint64) {
        if (changed || sizeAfter < 0)
            return;
        changed = true;
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (sizeAfter == original.size())  // other bytes in place, as an editor saving over it
            QCOMPARE(f.write(QByteArray(original.size(), '\x22')), sizeAfter);
        else
            QVERIFY(f.resize(sizeAfter));
    });
    QByteArray bytes;
    QString error;
    bool opened = false;
    const bool read = WholeFile::read(path, &bytes, &error, &opened, ReadLimit::kImage);
    WholeFile::setReadHook(nullptr);
    QVERIFY(opened);
    QCOMPARE(read, taken);
    if (taken) {
        QCOMPARE(bytes, original);
        return;
    }
    QVERIFY(changed);
    QVERIFY(bytes.isEmpty());
    QVERIFY2(error.startsWith("Cannot read " + QDir::toNativeSeparators(path) + ": it changed while it was read"),
             qPrintable(error));
}

void TestReaders::everyReaderJudgesTheFile_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("kind");
    for (const QString &reader : readers().keys())
        for (const char *kind : {"fifo", "link to /dev/zero", "nul byte", "over its limit", "mode 000", "at its limit"})
            QTest::addRow("%s, %s", qPrintable(reader), kind) << reader << QString(kind);
}

void TestReaders::everyReaderJudgesTheFile()
{
    QFETCH(QString, reader);
    QFETCH(QString, kind);
    const Reader r = readers().value(reader);
    QTemporaryDir dir;
    const QString path = dir.filePath("input.ini");
    static const char text[] = "[General]\ntimeout=100\nEraseAddress=0\0x\nEraseSize=2\n";
    std::unique_ptr<HostileFile> hostile;
    QString reason;
    bool refused = true;
    if (kind == "at its limit") {
        // At its limit a file is read: blank lines as a text, zeros (sparse) as an image.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(r.text ? f.write(QByteArray(int(r.limit), '\n')) == r.limit : f.resize(r.limit));
        refused = false;
    } else {
        hostile = std::make_unique<HostileFile>(kind, path, r.limit, QByteArray(text, sizeof text - 1), 3);
        reason = hostile->reason();
        QVERIFY(!reason.isEmpty());
        refused = kind != "nul byte" || r.text;
    }
    const Outcome o = r.read(path);
    if (!refused) {
        QVERIFY2(o.taken, qPrintable(o.line));
        return;
    }
    QVERIFY2(!o.taken, qPrintable(o.line));
    QVERIFY2(o.line.contains("Cannot read " + QDir::toNativeSeparators(path) + ": " + reason), qPrintable(o.line));
}

// A NUL byte is a character like any other to the text readers given bytes: nothing after
// it is dropped.
void TestReaders::textsKeepEveryByte()
{
    QFile shipped(QStringLiteral(CMDEVTLIST_DIR "/HCI_LE_Core.csv"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray text = shipped.readAll();
    const int description = text.indexOf("Terminate an existing connection");
    QVERIFY(description > 0);
    QByteArray withNul = text;
    withNul.insert(description + 9, '\0');
    const CmdRecordList plain = SysFile::ParseText(text);
    const CmdRecordList nul = SysFile::ParseText(withNul);
    QVERIFY(plain.size() > 4);
    QCOMPARE(nul.size(), plain.size());
    QCOMPARE(nul.last().name(), plain.last().name());

    // A command file (one of good lines if cut at the NUL): the line that holds the NUL
    // is named, and nothing is sent.
    const Terminal::CommandFile file = Terminal::ParseCommandFile(QByteArray("A1:5\nB2:5\0\nC3:5\n", 16));
    QCOMPARE(file.badLine, 2);
    QVERIFY(file.messages.isEmpty());
}

void TestReaders::splitValuesAreNamed_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("named");
    QTest::newRow("below 0") << "-4096" << true;
    QTest::newRow("0") << "0" << true;
    QTest::newRow("exponent") << "1e9" << true;
    QTest::newRow("beyond any int") << "99999999999" << true;
    QTest::newRow("word") << "big" << true;
    QTest::newRow("block size") << "2048" << false;
    QTest::newRow("blanks around") << " 256 " << false;
    QTest::newRow("empty: no cut") << "" << false;
}

void TestReaders::splitValuesAreNamed()
{
    QFETCH(QString, value);
    QFETCH(bool, named);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    QVERIFY(put(path, "[HexwriteSplit]\n3=" + value.toUtf8() + "\n[UartrunSplit]\n4=" + value.toUtf8() + "\n"));
    const StartupSettings::Values v = StartupSettings::Read(path, 2, StartupSettings::ModelNames(), {});
    // The INI form drops the blanks around a value.
    QCOMPARE(v.chips[2].hexwriteSplit, value.trimmed());
    QCOMPARE(v.chips[3].uartrunSplit, value.trimmed());
    if (!named) {
        QCOMPARE(v.refused, QStringList());
        return;
    }
    QCOMPARE(v.refused.size(), 2);
    QVERIFY2(v.refused.at(0).startsWith(path + ": UartrunSplit/4 \"" + value + "\" is no block size"),
             qPrintable(v.refused.join('\n')));
    QVERIFY2(v.refused.at(1).startsWith(path + ": HexwriteSplit/3 \"" + value + "\" is no block size"),
             qPrintable(v.refused.join('\n')));
}

QTEST_GUILESS_MAIN(TestReaders)
#include "test_readers.moc"
