// The platform layer: when a console run needs the offscreen platform, and the console
// line writer.
#include <QtTest>

#include <cstdio>

#include "app/platform.h"

// Checks two services of the platform layer: the choice of the offscreen platform from three
// environment variables, and the writer of console lines. A table row gives the three values and
// the expected answer; the test puts them into the environment of its own process and asks once.
// The line writer is pointed at a temporary stream, which is then read back as bytes.
class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offscreenChoice_data();
    void offscreenChoice();
    void consoleLine();
};

void TestPlatform::offscreenChoice_data()
{
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<bool>("offscreen");
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << true;
    QTest::newRow("X11 display") << QByteArray() << QByteArray(":0") << QByteArray() << false;
    QTest::newRow("Wayland") << QByteArray() << QByteArray() << QByteArray("wayland-0") << false;
    QTest::newRow("platform chosen by the user") << QByteArray("vnc") << QByteArray() << QByteArray() << false;
}

void TestPlatform::offscreenChoice()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QFETCH(QByteArray, qpa);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(bool, offscreen);
    const QByteArray saved[3] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
    const char *names[3] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    const QByteArray values[3] = {qpa, display, wayland};
    for (int i = 0; i < 3; ++i)
        values[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], values[i]);
    const bool got = Platform::NeedsOffscreenPlatform();
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the changed values to later tests.
    for (int i = 0; i < 3; ++i)
        saved[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    QCOMPARE(got, offscreen);
#else
    QSKIP("a desktop session always has a display here");
#endif
}

void TestPlatform::consoleLine()
{
    FILE *f = std::tmpfile();
    Platform::SetConsoleStream(f);
    Platform::ConsoleLine(QStringLiteral("Ärger"));
    Platform::ConsoleLine(QString());
    Platform::SetConsoleStream(nullptr);
    // A null stream means standard output again.
    QCOMPARE(Platform::ConsoleStream(), stdout);
    std::rewind(f);
    char buf[64] = {};
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    // The null string still gives a line end. In UTF-8 the first letter takes two bytes, so eight
    // bytes are expected in all.
    QCOMPARE(QByteArray(buf, int(n)), QStringLiteral("Ärger\n\n").toUtf8());
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
