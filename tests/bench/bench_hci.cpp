// Decode throughput of a long mixed HCI stream, fed through the receive ring in serial-
// sized chunks as the receive monitor does, with the shipped description file's records.
// Prints bytes per second beside the 2 Mbaud line rate (200,000 bytes/s).
// Then what the largest parameter tables the composer still builds cost the window (a
// click on an entry, a typed group count), beside what refusing a far larger one costs.
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/velmora.h"
#include "hci/cmdcompose.h"
#include "hci/hcidecoder.h"
#include "hci/mylineedit.h"
#include "hci/sysfile.h"
#include "link/ringbuffer.h"
#include "tests/hci/paramlines.h"

namespace {

bool decodeThroughput()
{
    QFile core(QStringLiteral(CMDEVTLIST_DIR "/HCI_LE_Core.csv"));
    if (!core.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(core.fileName()));
        return false;
    }
    const CmdRecordList records = SysFile::Parse(core);
    const QList<QByteArray> packets = {
        QByteArray::fromHex("01030c00"),
        QByteArray::fromHex("040e0401030c00"),
        QByteArray::fromHex("040e0a01091000112233445566"),
        QByteArray::fromHex("0240200300aabbcc"),
        QByteArray::fromHex("043e0e02010001112233445566" "02aabbc5"),
        QByteArray::fromHex("041309024000010041000200"),
        QByteArray::fromHex("0405040040001600"),
        QByteArray::fromHex("0240201b00") + QByteArray(27, '\x5a'),
    };
    QRandomGenerator rng(1);
    QByteArray stream;
    while (stream.size() < 4 * 1024 * 1024)
        stream += packets.at(rng.bounded(packets.size()));

    RingBuffer ring;
    HciDecoder::Options options;
    options.capacity = RingBuffer::kSlots - 1;
    qint64 decoded = 0, textChars = 0;
    QElapsedTimer t;
    t.start();
    for (int pos = 0; pos < stream.size(); pos += 64) {
        ring.pushAll(stream.mid(pos, 64));
        for (;;) {
            const HciDecoder::Result r = HciDecoder::DecodeRing(ring, records, options);
            if (r.consumed == 0)
                break;
            ring.read(r.consumed);
            decoded += r.consumed;
            for (const HciDecoder::Piece &p : r.pieces)
                textChars += p.text.size();
        }
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    const double rate = decoded / seconds;
    std::printf("HCI decode: %lld bytes in %.3f s = %.0f bytes/s (%lld characters of text)\n", decoded, seconds, rate,
                textChars);
    std::printf("2 Mbaud line rate: 200000 bytes/s; decode is %.0f times the line rate\n", rate / 200000.0);
    return true;
}

// Heap bytes in use (glibc; -1 elsewhere): what a table holds, whatever the allocator
// keeps from the file's load for later.
long long heapInUse()
{
#ifdef __GLIBC__
    return static_cast<long long>(mallinfo2().uordblks);
#else
    return -1;
#endif
}

QTreeWidgetItem *findEntry(QTreeWidget *tree, const QString &section, const QString &name)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int k = 0; tree->topLevelItem(i)->text(0) == section && k < tree->topLevelItem(i)->childCount(); ++k)
            if (tree->topLevelItem(i)->child(k)->text(0) == name)
                return tree->topLevelItem(i)->child(k);
    return nullptr;
}

// One click on the entry (and the count typed into its group's count cell), best of a
// few rounds; the table's rows and the memory the process holds afterwards.
bool composeCase(Velmora &w, const char *label, const QString &section, const QString &name, const QString &count)
{
    QTreeWidgetItem *item = findEntry(w.ui.treeWidget, section, name);
    if (!item)
        return false;
    QTableWidget *table = w.ui.rfCmdTable;
    auto clear = [table] {
        table->setRowCount(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    clear();
    const long long before = heapInUse();
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        clear();
        QElapsedTimer t;
        t.start();
        w.GetSelectedData(item, 0);
        if (!count.isEmpty()) {
            const int row = table->rowCount() - 1;
            auto *edit = qobject_cast<MyLineEdit *>(table->cellWidget(row, 2));
            if (!edit)
                return false;
            edit->setValueText(count);
            w.UpdateCmdLine(row, 2, false);
        }
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    const long long held = before < 0 ? -1 : (heapInUse() - before) / 1024;
    std::printf("  %-46s %4d rows %7.1f ms %7lld KiB of heap\n", label, table->rowCount(), best, held);
    return true;
}

bool composerTables()
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("cmdEvtList")))
        return false;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());  // the window writes its settings beside itself
    bool ok = false;
    {
        Velmora w;
        w.SetGuiMode(true);  // the refusals go to the hidden log view, not to standard output
        w.appDirPath = dir.path();
        w.sysFileDir = dir.filePath(QStringLiteral("cmdEvtList"));
        // 255 one-byte lengths, each followed by a member of no bytes: 511 rows with the code.
        QByteArray widest;
        for (int i = 0; i < ParamField::kMaxBytes; ++i)
            widest += "Len" + QByteArray::number(i) + "#1B#00\nData" + QByteArray::number(i) + "#0B#00\n";
        widest.chop(1);
        const QByteArray text = "Command Name,;\nWidest,,,0x0001,0x3F,,\"" + widest + "\",,;\n"
                                "Event Name,;\nEdge Group,,,0x3E,0x0A,,\"Sub#1B#0A\nNum#1B#00\n" +
                                ParamLines("D", "[i]", (CmdCompose::kMaxRows - 3) / 2, "0B") +
                                "\",,;\nZero Group,,,0x3E,0x0B,,\"Sub#1B#0B\nNum#1B#00\n" +
                                ParamLines("D", "[i]", 50000, "0B") + "\",,;\n";
        QFile f(w.sysFileDir + QStringLiteral("/Bench.csv"));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return false;
        f.close();
        w.sysFileList = w.FindSysFile();
        w.ShowSysFile();
        w.ui.cfgFileComboBox->setCurrentIndex(w.ui.cfgFileComboBox->findText(QStringLiteral("Bench.csv")));
        std::printf("parameter tables (at most %d rows, each with its editor): best of 5 clicks, the heap the\n"
                    "table holds afterwards\n",
                    CmdCompose::kMaxRows);
        ok = composeCase(w, "the widest entry", QStringLiteral("[Command]"), QStringLiteral("Widest"), QString()) &&
             composeCase(w, "a group of 254 members of no bytes, count 02", QStringLiteral("[Event]"),
                         QStringLiteral("Edge Group"), QStringLiteral("02")) &&
             composeCase(w, "refused: 50,000 members of no bytes, count 20", QStringLiteral("[Event]"),
                         QStringLiteral("Zero Group"), QStringLiteral("20"));
    }
    QDir::setCurrent(oldCwd);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool decoded = decodeThroughput();
    const bool composed = composerTables();
    return decoded && composed ? 0 : 1;
}
