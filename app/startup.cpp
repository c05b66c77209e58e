/*
 * Runs the program from command line to exit code. Options are parsed and checked first, then
 * theme and translators are set up, and control goes either to the configuration window, once a
 * reader has been chosen and connected, or straight to the provisioning station. The configuration
 * window can also hand over to the station inside the same event loop. Both work through raw
 * pointers to reader access objects owned by the start-up function, so declaration order and the
 * explicit resets at its end keep those objects alive longer than their users.
 */
#include "app/startup.h"

#include "app/theme.h"
#include "compat/qtguicompat.h"
#include "device/diagnostics.h"
#include "device/hidapiaccess.h"
#include "device/readerdiscovery.h"
#include "icons/qmaterialicon.h"
#include "launch/connectionhint.h"
#include "launch/readeroptions.h"
#include "sim/simulatedreaderset.h"
#include "ui/language.h"
#include "ui/stationwindow.h"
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
    // The copy gets just the file name, so it stays undecoded until it is itself asked for a
    // picture.
    QIconEngine *clone() const override { return new DeferredIconEngine(fileName); }

private:
    // Every drawing and size query above goes through here, so whichever comes first triggers the
    // decoding and later ones reuse the result.
    const QIcon &icon() const
    {
        if (loaded.isNull())
            loaded = QIcon(fileName);
        return loaded;
    }
    QString fileName;
    // Mutable because icon() is const yet fills it on first use.
    mutable QIcon loaded;
};

// Converts to the local 8-bit encoding, as stderr takes bytes. The prefix is the application name,
// so that has to be set before the first call.
void printError(const QString &message)
{
    const QByteArray line =
        (QCoreApplication::applicationName() + QStringLiteral(": ") + message + QLatin1Char('\n'))
            .toLocal8Bit();
    std::fputs(line.constData(), stderr);
}

// Blocks in a modal box until the user dismisses it, so it works before the main event loop runs.
// An empty hint adds no second text.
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
    // Kept outside the branches for the failure hint below; it stays empty when no reader could be
    // identified, and the message then carries no hint.
    std::optional<ReaderId> chosen;
    bool connected = false;
    if (options.hasPort()) {
        chosen = portReaderId(options.portName());
        // Without an id for the port the && stops here, and connectReader() is not called.
        connected = chosen && window->connectReader(*chosen);
    } else {
        QString name;
        const QStringList names = window->enumerateDevices();
        if (names.isEmpty()) {
            QMessageBox::critical(
                window, title, QCoreApplication::translate("Application", "No connected devices"));
            return false;
        }
        // A single reader is taken without asking; with two or more the dialog opens on the first,
        // index 0, and its list is not editable, so the answer is one of the names.
        if (names.size() == 1) {
            name = names.first();
        } else {
            bool ok = false;
            name = QInputDialog::getItem(
                window, title,
                QCoreApplication::translate("Application", "Select device") + QLatin1Char(':'),
                names, 0, false, &ok);
            // Cancelling is the user's own decision, so it ends without a failure message.
            if (!ok)
                return false;
        }
        // Looked up only for the hint; the connection itself goes by name.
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
    // Qt 5 reads the high-DPI attributes when the application object is built, so this has to come
    // before it.
    QtCompat::enableHighDpiScaling();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quentara.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TAVRIXCfg"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIX_VERSION));
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    // QIcon takes ownership of the engine.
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
    const QCommandLineOption provisionOption(
        QStringLiteral("provision"),
        QStringLiteral("Start in the provisioning station: put the settings file FILE (asked for "
                       "when not given) on every reader attached or plugged in."));
    parser.addOption(provisionOption);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("With --provision: the settings for every reader."),
                                 QStringLiteral("[FILE]"));
    // Help, version and unknown options end the program here.
    parser.process(app);
    // Switched on before any reader is listed or opened, so the trace covers the first exchange
    // too.
    if (parser.isSet(verboseOption))
        enableVerboseDiagnostics();

    QString error;
    if (!readerOptions.read(parser, &error)) {
        printError(error);
        return 1;
    }
    // The simulated readers outlive the window that uses them.
    std::unique_ptr<SimulatedReaderSet> simulation;
    // A given port wins: simulated readers named beside it are not created, and simulation stays
    // null, which later code reads as "use the system's readers".
    if (!readerOptions.hasPort() && !readerOptions.simulatedReaders().isEmpty()) {
        simulation = std::make_unique<SimulatedReaderSet>();
        for (const SimReaderSpec &spec : readerOptions.simulatedReaders()) {
            // One reader that cannot be added ends the program before any window appears.
            if (!simulation->addReader(spec, &error)) {
                printError(error);
                return 1;
            }
        }
    }

    updateStoredLanguage(parser, langOption);
    applyTheme(parser);
    // Has to follow applyTheme(): --ignore-dark turns the dark decision off there, and
    // isDarkTheme() then returns that settled answer, so icons and palette agree.
    QMaterialIcon::instance()->setupColors(isDarkTheme());
    QList<QTranslator *> translators;
    installTranslators(translators);

    // The station's seams: the simulated readers, or the system's with its
    // discovery. They outlive the station window.
    std::unique_ptr<HidapiAccess> hidapi;
    SystemSerialPortProvider systemPorts;
    std::unique_ptr<ReaderDiscovery> systemDiscovery;
    std::unique_ptr<StationWindow> station;
    // Captures by reference and may run later from the event loop; that works because the locals
    // it uses live until runApplication() returns.
    const auto openStation = [&](const QString &file) {
        HidAccess *hidAccess = nullptr;
        SerialPortProvider *ports = nullptr;
        ReaderDiscovery *discovery = nullptr;
        if (simulation) {
            hidAccess = simulation->hidAccess();
            ports = simulation->serialPortProvider();
            discovery = simulation->discovery();
        } else {
            // Created only when the station opens on real readers. The discovery and the station
            // get plain pointers to it, so ownership stays in the outer variable.
            hidapi = std::make_unique<HidapiAccess>();
            hidAccess = hidapi.get();
            ports = &systemPorts;
            systemDiscovery = createReaderDiscovery(hidAccess, ports);
            discovery = systemDiscovery.get();
        }
        station = std::make_unique<StationWindow>(hidAccess, ports, discovery);
        station->show();
        // It opens paused, the readers attached listed as waiting: Start
        // (F9) begins. Without a file given, the one of last time is taken.
        if (!file.isEmpty())
            station->setSettingsFile(file);
        else if (!station->restoreSettingsFile())
            station->chooseSettingsFile();
    };

    std::unique_ptr<TAVRIXConfig> window;
    // Remains the exit code when choosing or connecting fails, as the event loop is then never
    // entered.
    int code = 1;
    if (parser.isSet(provisionOption)) {
        // No reader is chosen: the station takes every one.
        openStation(parser.positionalArguments().value(0));
        code = QApplication::exec();
    } else {
        window = std::make_unique<TAVRIXConfig>(nullptr);
        // Has to be in place before chooseAndConnect(), which lists and opens readers through the
        // window.
        if (simulation) {
            window->setHidAccess(simulation->hidAccess());
            window->setSerialPortProvider(simulation->serialPortProvider());
        }
        // The window's reader is closed (the window goes) before the station
        // opens any reader.
        QObject::connect(window.get(), &TAVRIXConfig::provisionRequested, &app, [&] {
            window->hide();
            // Queued because the window is the sender of the signal being handled: deleting it
            // here would destroy it in the middle of its own emission. The deletion waits until
            // control is back in the event loop.
            QMetaObject::invokeMethod(
                &app,
                [&] {
                    window.reset();
                    openStation(QString());
                },
                Qt::QueuedConnection);
        });
        if (chooseAndConnect(window.get(), readerOptions)) {
            window->show();
            // This one loop also serves the station after a hand-over, so its result is the exit
            // code in both cases.
            code = QApplication::exec();
        }
    }

    // Closes the links before the readers behind them go.
    station.reset();
    // Already null after a hand-over or a --provision start; resetting it again does nothing.
    window.reset();
    // Goes while the HID access and port provider it was created with still exist; those two are
    // locals destroyed on return.
    systemDiscovery.reset();
    // Removing a translator sends a language change to the open windows; by now both are gone, so
    // nothing is retranslated during shut-down.
    removeTranslators(translators);
    simulation.reset();
    return code;
}
