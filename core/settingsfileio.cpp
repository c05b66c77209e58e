// The settings file on disk: saving it whole or not at all, with its
// permissions, and loading it with a bound on its size.

#include "core/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{
// A settings file is a few hundred bytes; anything this large is some other
// file, and reading it whole would only waste memory.
constexpr qint64 largestFile = 1024 * 1024;

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

bool saveSettingsFile(const QString &path, const SettingsDocument &document, QString *error)
{
    return saveSettingsFile(path, document, error, nullptr);
}

bool saveSettingsFile(const QString &path, const SettingsDocument &document, QString *error,
                      QString *reason)
{
    const QByteArray bytes = writeSettingsDocument(document);
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // A FIFO, a terminal or another device is written into as a stream,
        // the way shell redirection does, and never replaced by a file.
        QFile stream(path);
        if (!stream.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            stream.write(bytes) != bytes.size()) {
            if (error)
                *error = QCoreApplication::translate("SettingsFile", "Cannot save \"%1\": %2")
                             .arg(nativePath(path), stream.errorString());
            if (reason)
                *reason = stream.errorString();
            return false;
        }
        return true;
    }
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = QCoreApplication::translate("SettingsFile", "Cannot save \"%1\": %2")
                         .arg(nativePath(path), file.errorString());
        if (reason)
            *reason = file.errorString();
        return false;
    };
    // Unbuffered: QFileDevice takes a short write while flushing for
    // success, and the commit would then put a cut-off file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    // Set on the temporary file before anything is written to it, so the keys
    // are never readable by others, whatever the umask or an earlier file's
    // permissions.
    if (document.hasKeys() &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail();
    // A short write is retried: the retry fails with the reason (disk full,
    // file too large).
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0)
            return fail();
        written += count;
    }
    if (!file.commit())
        return fail();
    return true;
}

bool loadSettingsFile(const QString &path, SettingsDocument *document, bool *exposed,
                      QString *error)
{
    if (exposed)
        *exposed = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QCoreApplication::translate("SettingsFile", "Cannot open \"%1\": %2")
                         .arg(nativePath(path), file.errorString());
        return false;
    }
    // Read one byte past the limit: a device or pipe reports no size.
    const QByteArray data = file.read(largestFile + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QCoreApplication::translate("SettingsFile", "Cannot read \"%1\": %2")
                         .arg(nativePath(path), file.errorString());
        return false;
    }
    if (data.size() > largestFile) {
        if (error)
            *error = QCoreApplication::translate(
                         "SettingsFile",
                         "The file \"%1\" is too large for a settings file (more than %2 "
                         "bytes).")
                         .arg(nativePath(path))
                         .arg(largestFile);
        return false;
    }
    SettingsDocument loaded;
    if (!readSettingsDocument(data, &loaded, error))
        return false;
    if (exposed && loaded.hasKeys()) {
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        *exposed = (file.permissions() & others) != 0;
    }
    if (document)
        *document = loaded;
    return true;
}
