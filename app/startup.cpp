#include "app/startup.h"

#include "ui/tavrixconfig.h"

#include <QApplication>

int runApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto *window = new TAVRIXConfig(nullptr);
    window->show();
    const int code = app.exec();
    delete window;
    return code;
}
