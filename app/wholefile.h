// The one way the tool writes an output file: whole or not at all. The bytes go to a
// temporary file beside the target ("<target>.tebrix-tmp"), are flushed and synced to
// the device with every step checked, and only then replace the target by a rename;
// any failure leaves the old file (or no file) as it was and removes the temporary one.
//
// The rename replaces the name itself: a symbolic link planted at the target is
// replaced, never followed (its target stays untouched); a folder or another
// non-regular file there is refused. A temporary file that a stopped run left (killed,
// power lost) is removed by the next write of the same target, so none piles up; one
// that a running writer holds is not touched (the write then fails, saying so).
//
// QSaveFile is not used: it follows a link at the target, creates its temporary file
// with the usual rights (narrowed only afterwards) and leaves it behind when the run is
// killed under a fresh name each time; and bytes under its buffer size are written only
// by the flush inside commit(), whose failure (a full disk) Qt 5.15 ignores.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>

class QFile;

// The most the tool reads of each kind of file that comes from outside, judged by the
// file's size before a byte is read: far above what a file of the kind holds, far below
// what would make memory follow a file's size. (Intel-HEX text: kMaxHexTextBytes; CSV
// pack: cfgpack::kMaxPackBytes.)
namespace ReadLimit {
constexpr qint64 kSettings = qint64(1) << 20;     // config.ini, keys.ini, projects
constexpr qint64 kDescription = qint64(8) << 20;  // command description files
constexpr qint64 kText = qint64(1) << 20;         // RF presets, terminal command files
constexpr qint64 kImage = qint64(16) << 20;       // binaries: the most flash a chip holds
}  // namespace ReadLimit

class WholeFile {
public:
    // The rights the written file gets: those of the file it replaces (the usual ones
    // for a new file), or read and write by its owner only (key files, keyed images),
    // the temporary file included from its creation on.
    enum class Access { Default, OwnerOnly };

    // Writes the bytes as the whole file at path. False, with *error "Cannot write
    // <path>: <reason>" when error is given, and the old file untouched.
    static bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);
    static bool write(const QString &path, const QByteArray &bytes, Access access,
                      QString *error = nullptr);

    // Reads the whole file. False, with *error "Cannot read <path>: <reason>", when it
    // cannot be opened or read, or when it changed while it was read (cut short, made
    // longer or rewritten in place: what was read is then no state the file ever had).
    // A change shows in the file's size, modification and status-change times
    // (Platform::StampOf); a file changed too recently for its times to tell one during
    // the read (within two seconds of its start) is read twice and must give the same
    // bytes. Regular
    // files only: a FIFO, a device or a folder is refused at once. A file over maxBytes
    // (at most what one QByteArray holds, 2 GiB) is refused by its size before anything
    // is read, and the read stops at that limit when the file grows meanwhile.
    static bool read(const QString &path, QByteArray *bytes, QString *error = nullptr);
    // The same; *opened tells a file that could not be opened at all (false) from one
    // that opened but could not be read whole (or is no regular file).
    // Whose file may be read: any regular file, or only the user's own with one name and
    // never through a link (a file the tool appended to, read back into a chip).
    enum class Owner { Anyone, User };
    static bool read(const QString &path, QByteArray *bytes, QString *error, bool *opened,
                     qint64 maxBytes = std::numeric_limits<int>::max(), Owner owner = Owner::Anyone);
    // A text file read whole, as read() does. A NUL byte, which no text holds and which
    // ends a text wherever one is taken as a C string, refuses the file: *error then
    // names the line that holds it. (Take the bytes as text with the form of the
    // conversion that is given their size.)
    static bool readText(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error,
                         bool *opened = nullptr, Owner owner = Owner::Anyone);
    // Whether read() could open the file: a regular file that opens (a FIFO or a device is
    // refused at once, never waited on). False with *error "Cannot read <path>: <reason>".
    static bool readable(const QString &path, QString *error = nullptr);
    // The line (from 1; CR LF, LF and a CR alone each end one) of the first NUL byte in
    // the bytes; 0 when there is none.
    static int nulLine(const QByteArray &bytes);

    // The name of the temporary file a write of `path` uses.
    static QString temporaryPath(const QString &path);
    // Removes the temporary files that stopped writers left in `folder` for the targets
    // whose file name `isTarget` accepts: those of names no later write may come to (a
    // CRC-named image of other bytes, the sec file of another pack). A running writer's
    // are left alone. False, with the reason in *error, when one cannot be removed; each
    // removed goes into *removed (its native path).
    static bool removeLeftovers(const QString &folder, const std::function<bool(const QString &)> &isTarget,
                                QStringList *removed, QString *error);

    // In steps, for outputs that belong together or are made as they go. open() makes the
    // temporary file; append() adds bytes (a failure is kept: later appends do nothing,
    // and commit() reports it with its reason); stage() is open(), append() and the flush
    // and sync at once, the target not yet touched; commit() completes what is open and
    // replaces the target. A file never committed is removed with its object (or by
    // discard()).
    explicit WholeFile(const QString &path, Access access = Access::Default);
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    bool open(QString *error = nullptr);
    bool append(const char *data, qint64 size);
    bool append(const QByteArray &bytes) { return append(bytes.constData(), bytes.size()); }
    bool stage(const QByteArray &bytes, QString *error = nullptr);
    // Flushes and syncs what was appended, the target not yet touched: the temporary
    // file (temporaryPath) then holds every byte and can be read back before commit().
    bool finishWriting(QString *error = nullptr) { return complete() || failed(error); }
    bool commit(QString *error = nullptr);
    void discard();

    bool isOpen() const { return bool(m_file); }
    QString path() const { return m_path; }
    // "Cannot write <path>: <reason>" of the first failure, empty while there is none.
    QString errorText() const { return m_error; }

    // Test equipment: the writer that fails or stops at its n-th step. The hook is called
    // before every step that reaches the file system (creating the temporary file, each
    // append, the flush, the sync, the rename); returning false makes that step fail as
    // if the system had refused it. Nullptr (the default) removes it.
    enum class Step { Create, Write, Flush, Sync, Rename };
    using StepHook = std::function<bool(Step)>;
    static void setStepHook(StepHook hook);
    // Test equipment: called by read() after each piece it read, with the bytes read so
    // far (a test changes the file there, as another program could). Nullptr removes it.
    using ReadHook = std::function<void(qint64)>;
    static void setReadHook(ReadHook hook);

private:
    bool complete();
    QString writeReason();
    bool fail(const QString &reason, QString *error);
    bool failed(QString *error) const;

    QString m_path;
    Access m_access;
    std::unique_ptr<QFile> m_file;
    bool m_completed = false;  // flushed and synced
    QString m_error;
};
