// In a console run no window may wait for an answer: modal boxes, file dialogs and
// panels are turned down and counted, the hidden main window is left alone.
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "app/console_guard.h"
#include "app/logsink.h"

namespace {

struct RecordingSink : LogSink {
    QStringList errors;
    void log(const QString &text, LogKind kind) override
    {
        if (kind == LogKind::Error)
            errors << text;
    }
};

// Should the guard miss a window, the test fails instead of hanging.
void armWatchdog()
{
    QTimer::singleShot(5000, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w))
                d->done(1234);
    });
}

}  // namespace

class TestConsoleGuard : public QObject {
    Q_OBJECT

private slots:
    void modalDialogsReturnRejected()
    {
        QWidget main;
        RecordingSink sink;
        ConsoleDialogGuard guard(&main, sink);
        armWatchdog();

        QDialog dialog;
        dialog.setWindowTitle("Run address");
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(guard.refused(), 1);
        QCOMPARE(sink.errors.size(), 1);
        QVERIFY(sink.errors.first().contains("\"Run address\""));

        // Returns at once, and never with the answer that would go ahead.
        QVERIFY(QMessageBox::question(nullptr, "Tebrix", "Replace?") != QMessageBox::Yes);
        QCOMPARE(guard.refused(), 2);

        const QString file = QFileDialog::getOpenFileName(nullptr, "Open", QString(), "*.csv", nullptr,
                                                          QFileDialog::DontUseNativeDialog);
        QVERIFY(file.isEmpty());
        QCOMPARE(guard.refused(), 3);
    }

    void panelsAreHiddenMainWindowStays()
    {
        QWidget main;
        RecordingSink sink;
        ConsoleDialogGuard guard(&main, sink);
        main.show();
        QWidget panel;
        panel.show();
        QTRY_VERIFY(!panel.isVisible());
        QVERIFY(main.isVisible());
        QCOMPARE(guard.refused(), 1);
    }

    void nothingWatchedOnceGone()
    {
        QWidget main;
        RecordingSink sink;
        {
            ConsoleDialogGuard guard(&main, sink);
        }
        QWidget panel;
        panel.show();
        QTest::qWait(20);
        QVERIFY(panel.isVisible());
        QVERIFY(sink.errors.isEmpty());
    }
};

QTEST_MAIN(TestConsoleGuard)
#include "test_console_guard.moc"
