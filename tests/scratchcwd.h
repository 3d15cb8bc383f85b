// A test object's working folder for its lifetime: a temporary folder, so the files the
// window writes beside itself (config.ini, keys.ini, backup/) never land in the build or
// source tree. Declare it before the window it protects.
#pragma once

#include <QDir>
#include <QTemporaryDir>

class ScratchWorkingDir {
public:
    ScratchWorkingDir() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~ScratchWorkingDir() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};
