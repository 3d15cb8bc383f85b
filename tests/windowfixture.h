// What a window test stands on: a temporary working folder for the test object's
// lifetime (the window writes config.ini, keys.ini and backup/ beside itself, so they
// never land in the build or source tree; the test's own files go there too), the window
// in console mode (a message goes to standard output, never to a modal box that would
// wait for a click) and what it logged.
//
// A test object derives from it after QObject and opens the window where its life
// should start: once in initTestCase, or fresh for every case in init.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include "app/velmora.h"

// Accepts every message box a window in GUI mode opens while it lives, keeping the last
// box's text, so a test can see what the user would have been told.
class MessageBoxCloser {
public:
    MessageBoxCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
        m_timer.start(10);
    }
    QString text;

private:
    QTimer m_timer;
};

template <class Window = Velmora>
class WindowFixture {
protected:
    WindowFixture() : m_oldCwd(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~WindowFixture()
    {
        closeWindow();
        QDir::setCurrent(m_oldCwd);
    }
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    void openWindow()
    {
        closeWindow();
        w = new Window;
        w->SetGuiMode(false);
    }
    void closeWindow()
    {
        if (w && w->serialPort.isOpen())
            w->serialPort.close();
        delete w;
        w = nullptr;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }
    QByteArray readFile(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The entry as the log holds it (escaped like every logged text).
    bool logged(QString text) const
    {
        Utility::EscapeHtml(text);
        return w->util.logHtml.contains(text);
    }
    // The log as the user reads it; console mode fills the hidden view on demand.
    QString logText() const
    {
        w->util.SyncLogView(w->ui);
        return w->ui.logger->toPlainText();
    }

    QTemporaryDir m_dir;
    Window *w = nullptr;

private:
    QString m_oldCwd;
};
