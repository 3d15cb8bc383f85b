// A private work folder that is used again rather than made anew: the numbered folders
// "<purpose>-<n>" inside the user's own folder "<temp>/tebrix-<user id>" (owner-only,
// checked to be the user's and no link). One object holds the first folder no running
// process holds (through a lock file beside it, which the system lets go of when its
// holder ends: one a stopped run held is taken over), empties it when it takes it and
// removes it when it lets it go. What a killed run leaves
// there is thus cleared by the next run, and the folders stay as many as runs ever
// worked at once, however often runs are stopped.
#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

class WorkFolder {
public:
    explicit WorkFolder(const QString &purpose);
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }

    // "<temp>/tebrix-<user id>", owner-only; empty, with the reason, when it cannot be
    // made or is not the user's own.
    static QString root(QString *error = nullptr);

private:
    QString m_path;
    QString m_error;
    QString m_lockPath;
    int m_lock = -1;
    std::unique_ptr<QTemporaryDir> m_fallback;  // when the user's folder is not usable
};
