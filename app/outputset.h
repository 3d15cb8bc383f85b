// The files one build writes, taking their names together: each is staged whole under its
// temporary name (WholeFile) as the build makes it, and only once the build has made all
// of them do they replace the files of their names, one rename after another. A build
// that fails before that, or a set dropped without commit(), leaves every earlier file as
// it was and no temporary file behind.
//
// Every name is judged before a byte is staged, by the file it leads to (links
// followed), not by its text: no output may be a file the build reads, a file the caller
// keeps (the image a console run writes to the chip), or the file another output of the
// same build takes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "app/wholefile.h"

class OutputSet {
public:
    OutputSet() = default;
    ~OutputSet();
    OutputSet(const OutputSet &) = delete;
    OutputSet &operator=(const OutputSet &) = delete;

    // Files the build reads. Empty names are left out.
    void addInputs(const QStringList &paths);
    // Files no output may replace, each with what it is to the caller ("the file -w
    // writes"): a file of the same bytes as the output is no loss and is let through.
    void keep(const QString &path, const QString &role);

    // Why `writer` may not write `path` ("<writer> would replace <file>, an input of the
    // build", ...); empty when it may. `bytes`, when known, lets a kept file of the same
    // bytes through.
    QString refusal(const QString &path, const QString &writer, const QByteArray *bytes = nullptr) const;

    // Stages the bytes whole as the file at path, to take its name at commit(). The same
    // writer staging the same name again replaces what it staged. False with *error (the
    // refusal, or "Cannot write <path>: <reason>"); nothing of this name is then staged.
    bool stage(const QString &path, const QByteArray &bytes, WholeFile::Access access, const QString &writer,
               QString *error = nullptr);
    // The file to read a staged output from (its temporary file, whole and synced); any
    // other path as given.
    QString readablePath(const QString &path) const;
    bool isStaged(const QString &path) const;
    bool isEmpty() const { return m_outputs.empty(); }

    // Every staged file takes its name, in the order staged. False with *error at the
    // first rename that fails (those after it are dropped). The set is empty afterwards.
    bool commit(QString *error = nullptr);
    // Drops every staged file; the files of their names stay as they were.
    void discard();

    // Writes the bytes as the file at path through the set when one is given (staged, to
    // take its name with the set), else whole at once with no input named.
    static bool write(OutputSet *set, const QString &path, const QByteArray &bytes, WholeFile::Access access,
                      const QString &writer, QString *error = nullptr);

private:
    struct Output {
        QString writer;
        std::unique_ptr<WholeFile> file;
    };
    int indexOf(const QString &path) const;

    QStringList m_inputs;
    QList<QPair<QString, QString>> m_kept;  // path, role
    std::vector<Output> m_outputs;
};
