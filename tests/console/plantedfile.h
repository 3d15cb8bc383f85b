// A file someone else put at a name the tool appends to or reads back (the dump log):
// the kinds a test plants there and the reason the tool gives for refusing each.
#pragma once

#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The columns "kind" and "said" (the refusal's reason; empty: the file is taken).
inline void plantedFileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("another user's file") << "owner" << "it belongs to another user";
    QTest::newRow("a second name") << "hard link" << "it has 2 names (a hard link)";
    QTest::newRow("a symbolic link") << "link" << "it is a symbolic link";
    QTest::newRow("the user's own, open to all") << "own" << "";
}

// Puts `bytes` at `name` as `kind` says, open to all: the user's own file, another user's
// (uid 65534, superuser only), a symbolic link to `target` or a second name of it.
// Returns the file that holds the bytes.
inline QString plantFile(const QString &kind, const QString &name, const QString &target, const QByteArray &bytes)
{
    const bool atName = kind == "own" || kind == "owner";
    const QString file = atName ? name : target;
    QFile::remove(name);
    QFile t(file);
    if (!t.open(QIODevice::WriteOnly) || t.write(bytes) != bytes.size())
        return QString();
    t.close();
    const QByteArray f = QFile::encodeName(file), n = QFile::encodeName(name);
    if (::chmod(f.constData(), 0666) != 0 || (kind == "owner" && ::chown(f.constData(), 65534, 65534) != 0)
        || (kind == "link" && !QFile::link(target, name))
        || (kind == "hard link" && ::link(f.constData(), n.constData()) != 0))
        return QString();
    return file;
}
