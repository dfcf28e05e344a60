#pragma once

// Small pieces the launcher's tests share.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// The whole content of a file or bundle entry; empty when it cannot be read.
inline QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A temporary folder that stands in for the user's home, so that whatever a
// test makes the launcher write (the Documents folder above all) stays out of
// the real one.
class TemporaryHome
{
public:
    TemporaryHome() = default;
    explicit TemporaryHome(const QString &templatePath)
        : m_dir(templatePath)
    {
    }

    // Points HOME, and the configuration that could move Documents, at the
    // folder. True when the Documents location now lies inside it.
    bool activate() const
    {
        if (!m_dir.isValid())
            return false;
        qputenv("HOME", QFile::encodeName(path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path() + QStringLiteral("/.config")));
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) == documents();
    }

    QString path() const { return m_dir.path(); }
    QString documents() const { return path() + QStringLiteral("/Documents"); }

private:
    QTemporaryDir m_dir;
};
