#pragma once

// The few calls whose spelling differs between Qt 5.15 and Qt 6; the rest of
// the program is written once, in what both accept. Qt Core only, so the
// libraries without a GUI can use it.

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTextStream>
#include <QtGlobal>

namespace QtCompat
{
// Where Qt's own translations (qtbase_*.qm, qt_*.qm) are installed: on
// Debian /usr/share/qt5/translations or /usr/share/qt6/translations.
inline QString translationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

// Ends the main event loop now, as quit() does in Qt 5. Qt 6's quit() first
// sends a close event to every shown window, which can refuse it; the main
// window does when the form holds unwritten settings and the user keeps
// them. For the ends the program decides on (a lost reader, an upgrade) and
// for Exit, which has asked already.
inline void quitWithoutClosingWindows()
{
    QCoreApplication::exit(0);
}

// Makes the stream write and read UTF-8, whatever the locale says: Qt 6's
// default, and Qt 5's only when asked.
inline void useUtf8(QTextStream &stream)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    stream.setEncoding(QStringConverter::Utf8);
#else
    stream.setCodec("UTF-8");
#endif
}
} // namespace QtCompat
