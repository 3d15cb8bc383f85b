// The one way the tool writes an output file: whole or not at all. The bytes go to a
// temporary file beside the target, are flushed and synced to the device with every
// step checked, and only then replace the target; any failure leaves the old file (or
// no file) as it was and removes the temporary one.
//
// QSaveFile alone is not enough: bytes under its buffer size are written only by the
// flush inside commit(), whose failure (a full disk) Qt 5.15 ignores, so a user's file
// would become empty while the write reports success.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSaveFile;

class WholeFile {
public:
    // The rights the written file gets: the usual ones, or read and write by its owner
    // only (key files).
    enum class Access { Default, OwnerOnly };

    // Writes the bytes as the whole file at path. False, with *error "Cannot write
    // <path>: <reason>" when error is given, and the old file untouched.
    static bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);
    static bool write(const QString &path, const QByteArray &bytes, Access access,
                      QString *error = nullptr);

    // Reads the whole file. False, with *error "Cannot read <path>: <reason>", when it
    // cannot be opened or read, or when what was read is not the file's size: Qt gives a
    // file too large for one QByteArray (2 GiB) back as empty, without an error.
    static bool read(const QString &path, QByteArray *bytes, QString *error = nullptr);
    // The same; *opened tells a file that could not be opened at all (false) from one
    // that opened but could not be read whole.
    static bool read(const QString &path, QByteArray *bytes, QString *error, bool *opened);

    // Two steps, for outputs that belong together: stage each file (its bytes stored on
    // the device beside the target, the target not yet touched), then commit each. A
    // staged file that is never committed is removed with its object.
    explicit WholeFile(const QString &path, Access access = Access::Default);
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    bool stage(const QByteArray &bytes, QString *error = nullptr);
    bool commit(QString *error = nullptr);

private:
    bool fail(const QString &reason, QString *error);

    QString m_path;
    Access m_access;
    std::unique_ptr<QSaveFile> m_file;
};
