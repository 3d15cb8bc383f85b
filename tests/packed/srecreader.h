// An independent Intel-HEX reader for the packed image tests: srec_info lists an image's
// data ranges, srec_cat cuts out its bytes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace SrecReader {

// Runs the program; its standard output, or *error naming what failed.
inline QByteArray run(const QString &program, const QStringList &args, QString *error)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(p.readAllStandardError());
        return QByteArray();
    }
    error->clear();
    return p.readAllStandardOutput();
}

// The data ranges srec_info reports ("start - last", inclusive), as [start, end).
inline QList<QPair<quint32, quint32>> ranges(const QString &file, QString *error)
{
    const QByteArray out = run(QStringLiteral("srec_info"), {file, QStringLiteral("-Intel")}, error);
    QList<QPair<quint32, quint32>> list;
    for (QString line : QString::fromLatin1(out.constData(), out.size()).split(QLatin1Char('\n'))) {
        line.remove(QStringLiteral("Data:"));
        const QStringList f = line.simplified().split(QStringLiteral(" - "));
        bool a = false, b = false;
        if (f.size() != 2)
            continue;
        const quint32 s = f[0].toUInt(&a, 16), e = f[1].toUInt(&b, 16);
        if (a && b)
            list.append({s, e + 1});
    }
    return list;
}

// The image's bytes in [start, start + length), holes as srec_cat fills them.
inline QByteArray bytes(const QString &file, quint32 start, quint32 length, QString *error)
{
    return run(QStringLiteral("srec_cat"),
               {file, QStringLiteral("-Intel"), QStringLiteral("-crop"), QString::number(start),
                QString::number(quint64(start) + length), QStringLiteral("-offset"),
                QStringLiteral("-") + QString::number(start), QStringLiteral("-o"), QStringLiteral("-"),
                QStringLiteral("-Binary")},
               error);
}

}  // namespace SrecReader
