#pragma once

// Small pieces the launcher's tests share.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <QSettings>
#include <QVariant>
#include <windows.h>
#endif

// The whole content of a file or bundle entry; empty when it cannot be read.
inline QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Why a temporary folder could not be made, for a test's failure message:
// where it was to be made (its template, or the temporary folder a template
// without a folder stands for) and the system's reason.
inline QString temporaryDirFailure(const QTemporaryDir &dir, const QString &templatePath = QString())
{
    const QString where = templatePath.isEmpty()
                              ? QStringLiteral("in ") + QDir::toNativeSeparators(QDir::tempPath())
                              : QDir::toNativeSeparators(templatePath);
    return QStringLiteral("cannot make a temporary folder %1: %2").arg(where, dir.errorString());
}

// Sets a variable of this process's environment, which the programs it
// starts inherit, to any text. Windows programs inherit the wide environment,
// which the 8-bit one of the C runtime cannot carry every letter into.
// A null value removes the variable.
inline void setEnvironmentText(const char *name, const QString &value)
{
#ifdef Q_OS_WIN
    SetEnvironmentVariableW(reinterpret_cast<const wchar_t *>(QString::fromLatin1(name).utf16()),
                            value.isNull() ? nullptr
                                           : reinterpret_cast<const wchar_t *>(value.utf16()));
#else
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
#endif
}

// A temporary folder that stands in for the user's home, so that whatever a
// test makes the launcher write (the Documents folder above all) stays out of
// the real one.
//
// POSIX systems find Documents through HOME (and the XDG configuration).
// Windows finds it through the value "Personal" of the user's shell folders
// in the registry, which is pointed at the folder while the object lives and
// given back its old value afterwards.
class TemporaryHome
{
public:
    TemporaryHome() = default;
    explicit TemporaryHome(const QString &templatePath)
        : m_template(templatePath)
        , m_dir(templatePath)
    {
    }
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    ~TemporaryHome()
    {
#ifdef Q_OS_WIN
        if (m_redirected) {
            QSettings folders(kShellFolders, QSettings::NativeFormat);
            if (m_oldDocuments.isValid())
                folders.setValue(kDocumentsValue, m_oldDocuments);
            else
                folders.remove(kDocumentsValue);
        }
#endif
    }

    // Points the user's Documents folder at <folder>/Documents. True when
    // the Documents location now lies there; otherwise errorString() says
    // what stood in the way.
    bool activate()
    {
        m_error.clear();
        if (!m_dir.isValid())
            return fail(temporaryDirFailure(m_dir, m_template));
#ifdef Q_OS_WIN
        QSettings folders(kShellFolders, QSettings::NativeFormat);
        if (!m_redirected) {
            m_oldDocuments = folders.value(kDocumentsValue);
            m_redirected = true;
        }
        folders.setValue(kDocumentsValue, QDir::toNativeSeparators(documents()));
        folders.sync();
        if (folders.status() != QSettings::NoError)
            return fail(QStringLiteral("cannot set %1\\%2 to %3")
                            .arg(QLatin1String(kShellFolders), QLatin1String(kDocumentsValue),
                                 QDir::toNativeSeparators(documents())));
#else
        qputenv("HOME", QFile::encodeName(path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path() + QStringLiteral("/.config")));
#endif
        const QString location = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (location != documents())
            return fail(QStringLiteral("the Documents folder is \"%1\", not \"%2\"")
                            .arg(QDir::toNativeSeparators(location),
                                 QDir::toNativeSeparators(documents())));
        return true;
    }

    QString errorString() const { return m_error; }

    QString path() const { return m_dir.path(); }
    QString documents() const { return path() + QStringLiteral("/Documents"); }

private:
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

#ifdef Q_OS_WIN
    static constexpr const char *kShellFolders =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static constexpr const char *kDocumentsValue = "Personal";
    bool m_redirected = false;
    QVariant m_oldDocuments;
#endif
    QString m_template;
    QString m_error;
    QTemporaryDir m_dir;
};
