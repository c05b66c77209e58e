// The reference for start-up and memory: a bare QMainWindow with a
// QTabWidget, same Qt, same platform plugin, same high-DPI attribute, under
// the same probe as the program. "--size WxH" gives it the program window's
// size, so both paint and keep a backing store of the same area.
#include "bench/probe.h"
#include "compat/qtguicompat.h"

#include <QApplication>
#include <QMainWindow>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

int main(int argc, char **argv)
{
    QtCompat::enableHighDpiScaling();
    QApplication app(argc, argv);
    BenchProbe::install(false);
    QMainWindow window;
    auto *tabs = new QTabWidget(&window);
    tabs->addTab(new QWidget, QStringLiteral("General"));
    tabs->addTab(new QWidget, QStringLiteral("Authentication"));
    window.setCentralWidget(tabs);
    const QStringList size = QCoreApplication::arguments().value(2).split(QLatin1Char('x'));
    if (QCoreApplication::arguments().value(1) == QLatin1String("--size") && size.size() == 2)
        window.resize(size.at(0).toInt(), size.at(1).toInt());
    window.show();
    return QApplication::exec();
}
