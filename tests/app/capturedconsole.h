// Collects what console mode prints, for tests of the console echo.
#pragma once

#include <QByteArray>
#include <cstdio>

#include "app/platform.h"

// Sends console output to a temporary file for its lifetime; each text() call returns everything
// captured since construction.
class CapturedConsole {
public:
    CapturedConsole() : file(std::tmpfile()) { Platform::SetConsoleStream(file); }
    ~CapturedConsole()
    {
        // Detach before closing, or later output would reach a closed file.
        Platform::SetConsoleStream(nullptr);
        std::fclose(file);
    }
    QByteArray text()
    {
        std::fflush(file);
        std::rewind(file);
        QByteArray all;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
            all.append(buf, static_cast<int>(n));
        // The position is back at the end, so later output appends.
        return all;
    }

private:
    FILE *file;
};
