#include "hci/sysfile.h"

#include <QBuffer>
#include <QIODevice>
#include <QRegularExpression>

#include "app/hextext.h"

void ParamField::setName(const QString &n)
{
    m_name = n;
    m_flags = 0;
    if (n.compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0)
        m_flags |= Status;
    if (n.compare(QLatin1String("Command_Opcode"), Qt::CaseInsensitive) == 0)
        m_flags |= Opcode;
    if (n.contains(QLatin1String("[i]"), Qt::CaseInsensitive))
        m_flags |= Repeated;
    if (n.contains(QLatin1String("Return_Parameter"), Qt::CaseInsensitive))
        m_flags |= ReturnMarker;
}

namespace SysFile {

namespace {

QString column(const QStringList &fields, int i) { return i < fields.size() ? fields.at(i) : QString(); }

// A code column as two upper-case digits a byte ("e" and "0x0e" give "0E"); a text that
// is no hex number (a mesh command word) stays as it is.
QString normaliseCode(const QString &text)
{
    bool ok = false;
    text.toULongLong(&ok, 16);
    if (!ok)
        return text;
    QString digits = text.toUpper();
    if (digits.size() % 2)
        digits.prepend(QLatin1Char('0'));
    return digits;
}


template <typename Match>
const CmdRecord *findFirst(const CmdRecordList &records, const QString &code, const QLatin1String &type, Match match)
{
    if (code.isEmpty())
        return nullptr;
    for (const CmdRecord &r : records)
        if (r.code() == code && r.type() == type && match(r))
            return &r;
    return nullptr;
}

}  // namespace

QString CommandCode(const QString &ocfText, const QString &ogfText)
{
    bool ok = false;
    if (ocfText.toUInt(&ok, 16) > 0x3FF && ok)
        return QString();
    if (ogfText.toUInt(&ok, 16) > 0x3F && ok)
        return QString();
    return HexText::MakeOpcodeHex(ocfText, ogfText);
}

QStringList ReadRecords(QIODevice &device)
{
    QStringList records;
    QString current;
    while (!device.atEnd()) {
        const QByteArray line = device.readLine();
        if (line.isEmpty())
            break;  // a device that claims more but gives nothing
        current += QString::fromUtf8(line);
        QString tail = current;
        while (tail.endsWith(QLatin1Char('\n')) || tail.endsWith(QLatin1Char('\r')))
            tail.chop(1);
        if (tail.endsWith(QLatin1Char(';')) && tail.size() < current.size()) {
            records << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        records << current;
    return records;
}

QString WithoutClose(const QString &recordText)
{
    QString t = recordText;
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    if (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    return t;
}

QString FirstColumn(const QString &recordText)
{
    return WithoutClose(recordText).section(QLatin1Char(','), 0, 0).trimmed().remove(QLatin1Char('"'));
}

QString HeaderWord(const QString &recordText)
{
    static const QRegularExpression re(QStringLiteral("^(\\w+) Name$"));
    const QRegularExpressionMatch m = re.match(FirstColumn(recordText));
    return m.hasMatch() ? m.captured(1) : QString();
}

bool IsComment(const QString &recordText) { return FirstColumn(recordText).startsWith(QLatin1String("//")); }

QList<ParamField> ParseParamCell(const QString &cell)
{
    QList<ParamField> list;
    const QStringList lines = cell.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('#'));
        const QString name = parts.at(0).trimmed();
        if (name.isEmpty())
            continue;
        bool ok = false;
        int length = parts.size() > 1 ? parts.at(1).trimmed().remove(QLatin1Char('B')).trimmed().toInt(&ok) : 0;
        if (!ok || length < 0)
            length = 0;
        list << ParamField(name, length);
    }
    return list;
}

CmdRecordList ParseText(const QByteArray &text)
{
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    return Parse(buffer);
}

CmdRecordList Parse(QIODevice &device)
{
    CmdRecordList records;
    QString section;
    for (const QString &text : ReadRecords(device)) {
        const QString word = HeaderWord(text);
        if (!word.isEmpty()) {
            section = QLatin1Char('[') + word + QLatin1Char(']');
            continue;
        }
        if (IsComment(text))
            continue;
        const QStringList c = HexText::SplitCsvFields(WithoutClose(text));
        const QString name = c.at(0);
        if (name.isEmpty())
            continue;
        CmdRecord r;
        r.setName(name);
        if (section == QLatin1String("[Command]") || section == QLatin1String("[Event]")) {
            r.setLeFeature(column(c, 1));
            r.setDescription(column(c, 2));
            if (section == QLatin1String("[Command]")) {
                const QString code = CommandCode(column(c, 3), column(c, 4));
                if (code.isEmpty())
                    continue;
                r.setCode(code);
                r.setType(QStringLiteral("Command"));
            } else {
                r.setCode(normaliseCode(column(c, 3)));
                r.setSubCode(normaliseCode(column(c, 4)));
                r.setType(QStringLiteral("Event"));
            }
            r.setParams(ParseParamCell(column(c, 6)));
            r.setReturnParams(ParseParamCell(column(c, 7)));
        } else if (section == QLatin1String("[ErrorCode]")) {
            r.setCode(normaliseCode(column(c, 3)));
            r.setType(QStringLiteral("ErrorCode"));
        } else if (section == QLatin1String("[QuickScript]")) {
            r.setLeFeature(column(c, 1));
            r.setDescription(column(c, 2));
        } else if (section.contains(QLatin1String("MESH"))) {
            r.setCode(column(c, 1));
            r.setDescription(column(c, 2));
        } else {
            continue;
        }
        records << r;
    }
    device.seek(0);
    return records;
}

const CmdRecord *FindCommand(const CmdRecordList &records, const QString &code)
{
    return findFirst(records, code, QLatin1String("Command"), [](const CmdRecord &) { return true; });
}

const CmdRecord *FindEvent(const CmdRecordList &records, const QString &code, const QString &subCode)
{
    return findFirst(records, code, QLatin1String("Event"),
                     [&subCode](const CmdRecord &r) { return r.subCode().isEmpty() || r.subCode() == subCode; });
}

const CmdRecord *FindErrorCode(const CmdRecordList &records, const QString &code)
{
    return findFirst(records, code, QLatin1String("ErrorCode"), [](const CmdRecord &) { return true; });
}

int FindRepeatCountIndex(const CmdRecord &record)
{
    const QList<ParamField> &p = record.params();
    for (int i = 0; i < p.size(); ++i)
        if (p.at(i).isRepeated())
            return i - 1;  // -1 also when the first parameter is itself a member
    return -1;
}

QList<ParamField> GetRepeatedParams(const CmdRecord &record)
{
    QList<ParamField> out;
    for (const ParamField &f : record.params())
        if (f.isRepeated())
            out << f;
    return out;
}

int FindLengthParamIndex(const QList<ParamField> &list)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).byteLength() == 0)
            return i - 1;
    return -1;
}

}  // namespace SysFile
