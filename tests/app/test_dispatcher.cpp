// The named-operation dispatcher: flags around each kind of operation, unknown names,
// refusal of a second operation, and the nesting the operations rely on.
#include <QtTest>

#include "app/dispatcher.h"
#include "app/globals.h"

namespace {

struct RecordingSink : LogSink {
    QStringList errors;
    void log(const QString &text, LogKind kind) override
    {
        if (kind == LogKind::Error)
            errors << text;
    }
};

}  // namespace

class TestDispatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { waitingReply = false; }
    void flagsAfterOperation_data();
    void flagsAfterOperation();
    void unknownOrMissingFails_data();
    void unknownOrMissingFails();
    void secondOperationRefused();
    void nestedDispatchRestoresFlags_data();
    void nestedDispatchRestoresFlags();
    void sendsAndOperationsExcludeEachOther();
};

void TestDispatcher::flagsAfterOperation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("autoBefore");
    QTest::addColumn<bool>("opSetsAuto");    // what the operation leaves in the auto flag
    QTest::addColumn<bool>("opSetsWaiting");  // and in waitingReply
    QTest::addColumn<bool>("waitingAfter");
    QTest::addColumn<bool>("autoAfter");
    // Ordinary operations end an automatic receive test.
    QTest::newRow("flash write during RX_AUTO") << "FlashWriteAction" << true << false << true << false << false;
    QTest::newRow("unlock") << "UnlockFlash" << false << false << true << false << false;
    // Quick-RF start and end keep what they set themselves.
    QTest::newRow("start RX_AUTO") << "QuickRFStart" << false << true << false << false << true;
    QTest::newRow("end leaves waiting as set") << "QuickRFEnd" << true << false << true << true << false;
    // Register access during RX_AUTO resumes it with waitingReply kept.
    QTest::newRow("reg read during RX_AUTO") << "QuickRFRegRead" << true << false << true << true << true;
    QTest::newRow("reg read without test") << "QuickRFRegRead" << false << false << true << false << false;
    QTest::newRow("preset during RX_AUTO") << "QuickRFRegRunPreset" << true << false << true << true << true;
}

void TestDispatcher::flagsAfterOperation()
{
    QFETCH(QString, name);
    QFETCH(bool, autoBefore);
    QFETCH(bool, opSetsAuto);
    QFETCH(bool, opSetsWaiting);
    QFETCH(bool, waitingAfter);
    QFETCH(bool, autoAfter);

    Dispatcher d;
    RecordingSink sink;
    bool autoMode = autoBefore;
    QStringList ran;
    const RW_STATUS r = d.Dispatch(name, autoMode, sink, [&](const QString &n) {
        // Inside the operation: waiting for replies, automatic receive off.
        if (!waitingReply || autoMode)
            return false;
        ran << n;
        autoMode = opSetsAuto;
        waitingReply = opSetsWaiting;
        return true;
    });
    QCOMPARE(r, RW_SUCCESS);
    QCOMPARE(ran, QStringList{name});
    QCOMPARE(waitingReply, waitingAfter);
    QCOMPARE(autoMode, autoAfter);
    QVERIFY(sink.errors.isEmpty());
    QVERIFY(!d.Busy());
}

void TestDispatcher::unknownOrMissingFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("windowHasIt");
    QTest::newRow("unknown") << "Nothing" << true;
    QTest::newRow("letter case") << "writeerase" << true;
    QTest::newRow("trailing blank") << "WriteErase " << true;
    QTest::newRow("operation not available") << "WriteRegConfig" << false;
}

void TestDispatcher::unknownOrMissingFails()
{
    QFETCH(QString, name);
    QFETCH(bool, windowHasIt);
    Dispatcher d;
    RecordingSink sink;
    bool autoMode = true;
    int calls = 0;
    const RW_STATUS r = d.Dispatch(name, autoMode, sink, [&](const QString &) {
        ++calls;
        return windowHasIt;
    });
    QCOMPARE(r, RW_FAILURE);
    QCOMPARE(sink.errors.size(), 1);
    QVERIFY(sink.errors.first().contains(name));
    QCOMPARE(calls, windowHasIt ? 0 : 1);  // names outside the table never reach the window
    QVERIFY(!waitingReply);
    QVERIFY(!autoMode);
}

void TestDispatcher::secondOperationRefused()
{
    Dispatcher d;
    RecordingSink sink;
    bool autoMode = false;
    QStringList ran;
    RW_STATUS inner = RW_SUCCESS;
    bool waitingDuringRefusal = false;
    d.Dispatch(QStringLiteral("FlashWriteAction"), autoMode, sink, [&](const QString &n) {
        ran << n;
        // A click on another button, delivered by the wait's event loop.
        inner = d.Dispatch(QStringLiteral("WriteErase"), autoMode, sink, [&](const QString &m) {
            ran << m;
            return true;
        });
        waitingDuringRefusal = waitingReply;
        return true;
    });
    QCOMPARE(inner, RW_FAILURE);
    QVERIFY(waitingDuringRefusal);  // the running write still owns the reply path
    QCOMPARE(ran, QStringList{"FlashWriteAction"});
    QCOMPARE(sink.errors.size(), 1);
    QVERIFY(sink.errors.first().contains("WriteErase"));
    QVERIFY(!waitingReply);
}

void TestDispatcher::nestedDispatchRestoresFlags_data()
{
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("inner");
    QTest::newRow("second connect press") << "DWCConnect" << "DWCConnect";
    QTest::newRow("plain connect closes handshake") << "DWCConnect" << "DeviceConnect";
    QTest::newRow("OTP write inside flash write") << "FlashWriteAction" << "LumoFlashWriteAction";
}

void TestDispatcher::nestedDispatchRestoresFlags()
{
    QFETCH(QString, outer);
    QFETCH(QString, inner);
    Dispatcher d;
    RecordingSink sink;
    bool autoMode = false;
    QStringList ran;
    bool waitingAfterInner = false;
    d.Dispatch(outer, autoMode, sink, [&](const QString &n) {
        ran << n;
        d.Dispatch(inner, autoMode, sink, [&](const QString &m) {
            ran << m;
            waitingReply = false;  // the inner operation ends its own waits
            return true;
        });
        waitingAfterInner = waitingReply;
        return true;
    });
    QCOMPARE(ran, (QStringList{outer, inner}));
    QVERIFY(waitingAfterInner);  // the outer operation keeps waiting for its replies
    QVERIFY(!waitingReply);
    QVERIFY(sink.errors.isEmpty());
}

void TestDispatcher::sendsAndOperationsExcludeEachOther()
{
    Dispatcher d;
    RecordingSink log;
    bool autoMode = false;
    QVERIFY(d.BeginSend(QStringLiteral("Send"), log));
    // Another send, or an operation, while a send holds the link.
    QVERIFY(!d.BeginSend(QStringLiteral("UartDebugSend"), log));
    bool ran = false;
    QCOMPARE(d.Dispatch(QStringLiteral("WriteErase"), autoMode, log, [&ran](const QString &) { return ran = true; }),
             RW_FAILURE);
    QVERIFY(!ran);
    QVERIFY(!waitingReply);  // the refused operation touched no flag
    QCOMPARE(log.errors.size(), 2);
    QVERIFY(log.errors.at(1).contains(QStringLiteral("\"Send\" is still running, \"WriteErase\" not started")));
    d.EndSend();

    // A send while an operation runs (from a nested event loop) is refused.
    bool sendRefused = false;
    d.Dispatch(QStringLiteral("WriteErase"), autoMode, log, [&](const QString &) {
        sendRefused = !d.BeginSend(QStringLiteral("Send"), log);
        return true;
    });
    QVERIFY(sendRefused);
    QVERIFY(d.BeginSend(QStringLiteral("Send"), log));  // free again afterwards
}

QTEST_GUILESS_MAIN(TestDispatcher)
#include "test_dispatcher.moc"
