#include "app/startup.h"

#include "app/theme.h"
#include "compat/qtguicompat.h"
#include "device/diagnostics.h"
#include "icons/qmaterialicon.h"
#include "launch/connectionhint.h"
#include "launch/readeroptions.h"
#include "sim/simulatedreaderset.h"
#include "ui/language.h"
#include "ui/tavrixconfig.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QIcon>
#include <QIconEngine>
#include <QInputDialog>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <memory>
#include <optional>

namespace
{
// The window icon file holds ten sizes up to 256 px; QIcon decodes all of
// them at once. Decode them when a platform first asks for the icon (X11
// does at once; offscreen and Wayland never do).
class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(const QString &fileName) : fileName(fileName) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode,
                                QIcon::State state) QTCOMPAT_ICONENGINE_CONST override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new DeferredIconEngine(fileName); }

private:
    const QIcon &icon() const
    {
        if (loaded.isNull())
            loaded = QIcon(fileName);
        return loaded;
    }
    QString fileName;
    mutable QIcon loaded;
};

void printError(const QString &message)
{
    const QByteArray line =
        (QCoreApplication::applicationName() + QStringLiteral(": ") + message + QLatin1Char('\n'))
            .toLocal8Bit();
    std::fputs(line.constData(), stderr);
}

void showStartupFailure(QWidget *window, const QString &text, const QString &hint = QString())
{
    QMessageBox box(QMessageBox::Critical,
                    QCoreApplication::translate("Application", "TAVRIX Config"), text,
                    QMessageBox::Ok, window);
    box.setInformativeText(hint);
    box.exec();
}

// Lists the readers (or takes the --port one), lets the user choose and opens
// the reader. False after a failure or a cancelled choice, already reported.
bool chooseAndConnect(TAVRIXConfig *window, const ReaderOptions &options)
{
    const QString title = QCoreApplication::translate("Application", "TAVRIX Config");
    std::optional<ReaderId> chosen;
    bool connected = false;
    if (options.hasPort()) {
        chosen = portReaderId(options.portName());
        connected = chosen && window->connectReader(*chosen);
    } else {
        QString name;
        const QStringList names = window->enumerateDevices();
        if (names.isEmpty()) {
            QMessageBox::critical(
                window, title, QCoreApplication::translate("Application", "No connected devices"));
            return false;
        }
        if (names.size() == 1) {
            name = names.first();
        } else {
            bool ok = false;
            name = QInputDialog::getItem(
                window, title,
                QCoreApplication::translate("Application", "Select device") + QLatin1Char(':'),
                names, 0, false, &ok);
            if (!ok)
                return false;
        }
        chosen = window->listedReader(name);
        connected = window->connectDevice(name);
    }
    if (connected)
        return true;
    showStartupFailure(window, QCoreApplication::translate("Application", "Connection failed"),
                       chosen ? connectionProblemHint(*chosen) : QString());
    return false;
}
} // namespace

int runApplication(int argc, char **argv)
{
    QtCompat::enableHighDpiScaling();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quentara.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TAVRIXCfg"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIX_VERSION));
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    QApplication::setWindowIcon(QIcon(new DeferredIconEngine(QStringLiteral("://tavrixcfg.ico"))));

    QCommandLineParser parser;
    parser.addVersionOption();
    parser.addHelpOption();
    addThemeOption(parser);
    const QCommandLineOption langOption({QStringLiteral("l"), QStringLiteral("lang")},
                                        QStringLiteral("Set UI language to <lang>."),
                                        QStringLiteral("lang"));
    parser.addOption(langOption);
    ReaderOptions readerOptions;
    readerOptions.addTo(parser);
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"),
        QStringLiteral("Trace the work with readers on standard error: every report and "
                       "command sent and received, in hex."));
    parser.addOption(verboseOption);
    // Help, version and unknown options end the program here.
    parser.process(app);
    if (parser.isSet(verboseOption))
        enableVerboseDiagnostics();

    QString error;
    if (!readerOptions.read(parser, &error)) {
        printError(error);
        return 1;
    }
    // The simulated readers outlive the window that uses them.
    std::unique_ptr<SimulatedReaderSet> simulation;
    if (!readerOptions.hasPort() && !readerOptions.simulatedReaders().isEmpty()) {
        simulation = std::make_unique<SimulatedReaderSet>();
        for (const SimReaderSpec &spec : readerOptions.simulatedReaders()) {
            if (!simulation->addReader(spec, &error)) {
                printError(error);
                return 1;
            }
        }
    }

    updateStoredLanguage(parser, langOption);
    applyTheme(parser);
    QMaterialIcon::instance()->setupColors(isDarkTheme());
    QList<QTranslator *> translators;
    installTranslators(translators);

    auto window = std::make_unique<TAVRIXConfig>(nullptr);
    if (simulation) {
        window->setHidAccess(simulation->hidAccess());
        window->setSerialPortProvider(simulation->serialPortProvider());
    }
    int code = 1;
    if (chooseAndConnect(window.get(), readerOptions)) {
        window->show();
        code = QApplication::exec();
    }

    // Closes the link before the readers behind it go.
    window.reset();
    removeTranslators(translators);
    simulation.reset();
    return code;
}
