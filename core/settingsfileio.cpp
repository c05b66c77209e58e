// The settings file on disk: saving it whole or not at all, with its
// permissions and never through what another user put in its way (see
// core/safefile.h), and loading it with a bound on its size.

#include "core/settingsfile.h"

#include "core/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace
{
// A settings file is a few hundred bytes; anything this large is some other
// file, and reading it whole would only waste memory.
constexpr qint64 largestFile = 1024 * 1024;

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString cannotSave(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("SettingsFile", "Cannot save \"%1\": %2.")
        .arg(nativePath(path), reason);
}
} // namespace

bool saveSettingsFile(const QString &path, const SettingsDocument &document, QString *error)
{
    return saveSettingsFile(path, document, error, nullptr);
}

bool saveSettingsFile(const QString &path, const SettingsDocument &document, QString *error,
                      QString *reason)
{
    QString why;
    if (writeFileSafely(path, writeSettingsDocument(document),
                        document.hasKeys() ? FileContents::Keys : FileContents::Plain, &why))
        return true;
    if (error)
        *error = cannotSave(path, why);
    if (reason)
        *reason = why;
    return false;
}

bool checkSettingsFileTarget(const QString &path, bool withKeys, QString *error)
{
    QString why;
    if (checkFileTarget(path, withKeys ? FileContents::Keys : FileContents::Plain, &why))
        return true;
    if (error)
        *error = cannotSave(path, why);
    return false;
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
