// The window's security key file slots: take the next line of the loaded key pack, the
// chip model and the key file constants of keys.ini, let KeyFiles make and write the
// files, move the line selection on, report.
#include "app/velmora.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include "app/wholefile.h"
#include "flash/cfgpack.h"
#include "image/keyfiles.h"
#include "image/keysettings.h"

void Velmora::GenerateKey()
{
    if (serialPort.isOpen()) {
        getHarrowenKey();  // the chip check names the model
        return;
    }
    // No chip to ask: the user names the model, then the run starts (it holds the
    // window itself). No dialog while something holds the window.
    if (dispatcher.Refuses(QStringLiteral("GenerateKey"), logSink()))
        return;
    OpenChipChooser(QStringLiteral("GenerateKey"), [this] { getHarrowenKey(); });
}

int Velmora::getHarrowenKey()
{
    const auto fail = [this](const QString &line) {
        util.AppendColorLog(ui, line, colorError);
        return 1;
    };
    if (keyGenRunning)
        return fail(QStringLiteral(" Error:[SEC File Generation] a key file generation is already running!"));
    // It asks the chip for its model and takes the pack's next line.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("GenerateKey"), logSink());
    if (!hold)
        return 1;
    keyGenRunning = true;
    struct Running {
        bool &flag;
        ~Running() { flag = false; }
    } running{keyGenRunning};

    if (serialPort.isOpen()) {
        waitingReply = true;
        const int check = CheckChipVersion();
        waitingReply = false;
        if (check != 0)
            return 1;
    }
    const QString packPath = ui.batchCfgLine->text().trimmed();
    if (packPath.isEmpty())
        return fail(QStringLiteral("Please reload .key.csv file!"));
    const KeyFiles::Family family = KeyFiles::familyOf(chipVersion);
    if (family == KeyFiles::Family::None)
        return fail(QStringLiteral(" Error:[SEC File Generation] chip model %1 has no key files!")
                        .arg(chipVersion >= 0 && chipVersion < chipVersionList.size()
                                 ? chipVersionList.at(chipVersion)
                                 : QString::number(chipVersion)));
    if (!KeyFiles::isKeyPackName(packPath))
        return fail(QStringLiteral("[SEC File Generation] Fail: key file is not valid!!!"));
    if (cfgPackPath != QFileInfo(packPath).absoluteFilePath())
        return fail(QStringLiteral(" Error:[SEC File Generation] the key pack in the path field is not the "
                                   "loaded one: load it first!"));
    // A pair that an earlier run left half replaced is completed (or its unfinished new
    // files removed) before anything else, whatever this run then does.
    const QString secPath = KeyFiles::secFilePath(packPath);
    const QString efusePath = KeyFiles::efuseFilePath(packPath);
    QStringList notes;
    QString error;
    const bool recovered = KeyFiles::recoverPair(efusePath, secPath, &notes, &error);
    for (const QString &note : notes)
        util.AppendColorLog(ui, note, colorInfo);
    if (!recovered)
        return fail(QStringLiteral(" Error:[SEC File Generation] ") + error);

    // The line: the selection is built when it is due; one that names no line of the
    // pack, or that is used up, serves no line.
    const bool selectionGiven = !ui.cfgNumLine->text().trimmed().isEmpty();
    if (selectionGiven && cfgLineNumbers.isEmpty())
        ParseLineList();
    if (selectionGiven && cfgLineNumbers.isEmpty())
        return fail(QStringLiteral(" Error:[SEC File Generation] the line selection names no line of the key pack!"));
    const int lineIndex = cfgpack::lineAt(cfgLineNumbers, cfgLinePos, cfgPackRows.size());
    if (lineIndex < 0)
        return fail(QStringLiteral(" Error:[SEC File Generation] no key pack line left: At the end of the line "
                                   "number list!"));

    KeyFiles::Inputs in;
    in.family = family;
    in.line = cfgPackRows.at(lineIndex);  // a copy: the advance may empty the pack
    if (family == KeyFiles::Family::Qmx3820) {
        QByteArray pack;
        QString why;
        // Under the pack's own limit: the file may have grown since the pack was loaded. One
        // that cannot be read now (gone, unreadable, or a NUL hiding its efuse1 column) is
        // refused: read as declaring no efuse1, it would give a pair without the second key.
        if (!WholeFile::readText(packPath, cfgpack::kMaxPackBytes, &pack, &why))
            return fail(QStringLiteral(" Error:[SEC File Generation] ") + why);
        in.efuse1 = KeyFiles::declaresEfuse1(QString::fromLocal8Bit(pack.constData(), pack.size()));
    } else {
        const KeySettings keys = KeySettings::load();
        const KeySettings::Item item = family == KeyFiles::Family::Qmx3856 ? KeySettings::KeyFile3856
                                                                           : KeySettings::KeyFile3830;
        if (!keys.has(item))
            return fail(keys.missingText(item));
        in.constants.keyHalf3856 = keys.keyHalf3856().value_or(QByteArray());
        in.constants.plain3856 = keys.plain3856().value_or(QByteArray());
        in.constants.plain3830 = keys.plain3830().value_or(QByteArray());
        in.constants.opkeyC1 = keys.opkeyC1().value_or(0);
        in.constants.opkeyC2 = keys.opkeyC2().value_or(0);
        in.r1 = quint16(QRandomGenerator::system()->bounded(32768));
        in.r2 = quint16(QRandomGenerator::system()->bounded(32768));
    }

    const KeyFiles::Result r = KeyFiles::generate(in);
    if (r.consumed) {
        ++cfgLinePos;
        QString shown;
        ShowCfgPackLine(shown, cfgLinePos);
        ui.csvParser->setText(shown);
    }
    if (!r.ok)
        return fail(r.error);
    Utility::DelayMs(5);
    notes.clear();
    const bool written = KeyFiles::writeFiles(secPath, r.secText, efusePath, r.efuseText, &error, &notes);
    for (const QString &note : notes)
        util.AppendColorLog(ui, note, colorInfo);
    if (!written)
        return fail(error);
    util.AppendColorLog(ui, QStringLiteral("[SEC File Generation] Success: ") + secPath + QStringLiteral(" !!!"),
                        colorSuccess);
    return 0;
}
