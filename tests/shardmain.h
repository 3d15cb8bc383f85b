// A long test executable run as several CTest tests side by side: with "--shard k/n" it
// runs the k-th of n shares of its rows (each data row of every function, and each function
// without data, dealt out in turn in declaration order); without it, all of them. The rows
// come from the executable itself (-datatags), so a row or a function added later always
// lands in some shard. Each shard then ends well within the suite's limit on a loaded
// machine, where the whole executable would come near it.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QtTest>

namespace TestShards {

// "--shard k/n" taken from the arguments: Absent, or Taken with 1 <= k <= n, else Malformed.
enum class Shard { Absent, Taken, Malformed };
inline Shard takeShard(QStringList *args, int *k, int *n)
{
    const int at = args->indexOf(QStringLiteral("--shard"));
    if (at < 0)
        return Shard::Absent;
    const QStringList parts = args->value(at + 1).split(QLatin1Char('/'));
    args->erase(args->begin() + at, args->begin() + qMin(at + 2, args->size()));
    bool okK = false, okN = false;
    *k = parts.value(0).toInt(&okK);
    *n = parts.value(1).toInt(&okN);
    return okK && okN && parts.size() == 2 && *n > 0 && *k >= 1 && *k <= *n ? Shard::Taken : Shard::Malformed;
}

// The rows of the executable as Qt Test names them on its command line: "function:tag",
// or "function" for one without data.
inline QStringList rows(const QString &program)
{
    QProcess p;
    p.start(program, {QStringLiteral("-datatags")});
    QStringList out;
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return out;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString function = line.section(QLatin1Char(' '), 1, 1);
        const QString tag = line.section(QLatin1Char(' '), 2);
        if (!function.isEmpty())
            out << (tag.isEmpty() ? function : function + QLatin1Char(':') + tag);
    }
    return out;
}

// The test object's run for the arguments given: its shard's rows, or every row.
inline int exec(QObject *tc, QStringList args)
{
    int k = 0, n = 0;
    switch (takeShard(&args, &k, &n)) {
    case Shard::Absent:
        return QTest::qExec(tc, args);
    case Shard::Malformed:
        qCritical("--shard takes k/n, 1 <= k <= n");
        return 1;
    case Shard::Taken:
        break;
    }
    const QStringList all = rows(QCoreApplication::applicationFilePath());
    if (all.isEmpty()) {
        qCritical("the test's rows could not be listed");
        return 1;
    }
    QStringList mine;
    for (int i = k - 1; i < all.size(); i += n)
        mine << all.at(i);
    if (mine.isEmpty())
        return 0;  // no rows named would run every row
    return QTest::qExec(tc, args + mine);
}

}  // namespace TestShards

// In place of QTEST_GUILESS_MAIN.
#define VELMORA_SHARDED_TEST_MAIN(TestObject)                  \
    int main(int argc, char *argv[])                           \
    {                                                          \
        QCoreApplication app(argc, argv);                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);               \
        TestObject tc;                                         \
        QTEST_SET_MAIN_SOURCE_PATH                             \
        return TestShards::exec(&tc, app.arguments());         \
    }
