// Decodes a classic LZMA-alone stream (13-byte header) with xz, the reference tool, or
// with liblzma's alone decoder where xz is not installed.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>

#include <lzma.h>

// *ok starts false, so each early return reports failure. It turns true when xz exits normally
// with code 0, or when liblzma reaches LZMA_STREAM_END. Check it before using the result: bytes
// decoded ahead of an error are still returned.
inline QByteArray decodeLzmaAlone(const QByteArray &stream, bool *ok)
{
    *ok = false;
    const QString xz = QStandardPaths::findExecutable("xz");
    if (!xz.isEmpty()) {
        QProcess proc;
        proc.start(xz, {"--format=lzma", "--decompress", "--stdout"});
        if (!proc.waitForStarted(10000))
            return {};
        proc.write(stream);
        // Closing the channel gives xz its end of input; without it xz would wait for more until
        // the timeout.
        proc.closeWriteChannel();
        if (!proc.waitForFinished(60000))
            return {};
        *ok = proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
        return proc.readAllStandardOutput();
    }
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK)
        return {};
    s.next_in = reinterpret_cast<const uint8_t *>(stream.constData());
    s.avail_in = size_t(stream.size());
    QByteArray out;
    char chunk[65536];
    lzma_ret ret;
    // LZMA_OK means more output may follow, so each pass offers the whole chunk again and keeps
    // the part filled.
    do {
        s.next_out = reinterpret_cast<uint8_t *>(chunk);
        s.avail_out = sizeof chunk;
        ret = lzma_code(&s, LZMA_FINISH);
        out.append(chunk, int(sizeof chunk - s.avail_out));
    } while (ret == LZMA_OK);
    lzma_end(&s);
    *ok = ret == LZMA_STREAM_END;
    return out;
}
