// A fault soak: the window against the simulated reader on both transports,
// many Read and Write cycles with faults drawn from a fixed seed. Whatever
// the reader does, each cycle must end in exactly one outcome the program
// documents: the settings read, the settings written, a fatal message box
// followed by quit, or one of the silent stops. A success is only accepted
// when the reader really holds what the form shows.
#include "core/firmwareversion.h"
#include "core/readerid.h"
#include "fixtures/dialogcatcher.h"
#include "fixtures/forwardinghidaccess.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidaccess.h"
#include "ui/qhexlineedit.h"
#include "ui/tavrixconfig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
// Fixed, so every run draws the same cycles; TAVRIX_SOAK_SEED picks another
// one for a longer search by hand.
const quint32 soakSeed = qEnvironmentVariableIsSet("TAVRIX_SOAK_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TAVRIX_SOAK_SEED"))
                             : 20261215u;
constexpr int hidCycles = 24;
constexpr int atCycles = 32;
// Generous: a cycle is a second or two, far slower under sanitizers.
constexpr int cycleDeadlineMs = 30000;
// How long the serial link must be quiet before a CDC-AT cycle counts as over.
constexpr int atQuietMs = 150;

// Shorter than the reader's own (450 ms, one second), so that silent readers
// are given up on sooner. No fault drawn below races these times: a reply
// that must come too late is held until the window has given up on the
// reader, and a cycle whose replies come late but must be taken runs with
// lateReplyTimes().
ReaderSession::ReplyTimes soakReplyTimes()
{
    ReaderSession::ReplyTimes times;
    times.hidMs = 300;
    times.atMs = 400;
    return times;
}

// Far longer than any lateness drawn (at most a quarter of a second), however
// slow the machine.
ReaderSession::ReplyTimes lateReplyTimes()
{
    ReaderSession::ReplyTimes times;
    times.hidMs = cycleDeadlineMs / 3;
    times.atMs = cycleDeadlineMs / 2;
    return times;
}

const QString textRead = QStringLiteral("Config read");
const QString textWritten = QStringLiteral("Configuration has been written");
const QString textReadAnyway =
    QStringLiteral("The changed settings have not been written to the reader. Read anyway?");
const QString textNotResponding = QStringLiteral("The device is not responding");
const QString textCommError = QStringLiteral("Device communication error");
const QString textDisconnected = QStringLiteral("The device has been disconnected");
const QString textInvalidKeys = QStringLiteral("The data reported by the device is invalid");

template <class T> T *widget(const TAVRIXConfig *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

void trigger(TAVRIXConfig *window, bool write)
{
    widget<QAction>(window, write ? "actionWrite" : "actionRead")->trigger();
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// ---------------------------------------------------------------------------
// Form against reader

// Which settings a sequence carries between the form and the reader.
struct Carried {
    bool led = false;
    bool frontEnds = false;
    bool gain = false;
    bool classicKey = false;
    bool ulevKey = false;
    bool plusKey = false;
    bool caps = false;
    bool legacy = false;
    bool format = false;
    bool ifSwitch = false;
    bool ifCombo = false;
};

// HID: the interface is written (switchable readers) but never read; the
// keyboard setting of a combined interface is not carried at all. The
// Ultralight / NTAG key is written after key A only from firmware 1.5 on,
// after key B on readers that have it; the Plus key only after it.
Carried hidCarried(const TAVRIXConfig *window, bool write)
{
    const QVersionNumber v = window->firmwareVersion();
    Carried c;
    const bool hf = hasCapability(v, HF_Reader);
    c.led = hasCapability(v, IND_Led);
    c.frontEnds = hasCapabilities(v, HF_Reader | EM_Reader);
    c.gain = hf;
    c.classicKey = hf;
    if (write) {
        const bool keyB = widget<QRadioButton>(window, "keyBRadio")->isChecked();
        c.ulevKey = hf && (keyB ? hasCapability(v, MF_Ulev) : isVersion15OrLater(v));
        c.plusKey = c.ulevKey && hasCapability(v, MF_Plus);
        c.ifSwitch = hasCapability(v, IF_Switch);
    } else {
        c.ulevKey = hf && hasCapability(v, MF_Ulev);
        c.plusKey = hf && hasCapability(v, MF_Plus);
    }
    c.caps = true;
    c.legacy = window->isLegacyFormat();
    c.format = !c.legacy;
    return c;
}

// CDC-AT: no capitalisation and no legacy options; always the format line.
Carried atCarried(const TAVRIXConfig *window)
{
    const QVersionNumber v = window->firmwareVersion();
    Carried c;
    const bool hf = hasCapability(v, HF_Reader);
    c.led = hasCapability(v, IND_Led);
    c.frontEnds = hasCapabilities(v, HF_Reader | EM_Reader);
    c.gain = hf;
    c.classicKey = hf;
    c.ulevKey = hf && hasCapability(v, MF_Ulev);
    c.plusKey = hf && hasCapability(v, MF_Plus);
    c.format = true;
    c.ifSwitch = hasCapability(v, IF_Switch);
    c.ifCombo = !c.ifSwitch && hasCapability(v, IF_Combo);
    return c;
}

// Every setting where the form differs from the reader's settings.
QStringList formMismatches(const TAVRIXConfig *window, const ReaderSettings &s, const Carried &c)
{
    QStringList out;
    const auto check = [&out](const char *what, const QString &form, const QString &reader) {
        if (form != reader)
            out << QStringLiteral("%1: form %2, reader %3").arg(QLatin1String(what), form, reader);
    };
    const auto checked = [window](const char *name) {
        return onOff(widget<QAbstractButton>(window, name)->isChecked());
    };
    const auto number = [window](const char *name) {
        return QString::number(widget<QSpinBox>(window, name)->value());
    };
    const auto text = [window](const char *name) {
        return widget<QLineEdit>(window, name)->text();
    };

    if (c.led)
        check("LED", checked("ledCheck"), onOff(s.led));
    check("buzzer", checked("buzzCheck"), onOff(s.buzzer));
    if (c.frontEnds) {
        check("125 kHz", checked("emCheck"), onOff(s.emEnabled));
        check("13.56 MHz", checked("hfCheck"), onOff(s.hfEnabled));
    }
    if (c.gain)
        check("gain", number("gainSpin"), QString::number(s.gain));
    check("interval", number("intervalSpin"), QString::number(s.scanInterval));
    check("scan mode", QString::number(widget<QComboBox>(window, "scanCombo")->currentIndex()),
          QString::number(s.automaticScan ? 0 : 1));
    if (c.classicKey) {
        check("key type", checked("keyBRadio") == onOff(true) ? "B" : "A",
              QString(QLatin1Char(s.classicKeyType)));
        check("classic key", text("keyEdit"), hexText(s.classicKey));
    }
    if (c.ulevKey)
        check("ultralight key", text("ulevEdit"), hexText(s.ulevKey));
    if (c.plusKey)
        check("plus key", text("keyplusEdit"), hexText(s.plusKey));
    if (c.caps)
        check("capitalize", checked("capsCheck"), onOff(s.capitalize));
    if (c.legacy) {
        check("return", checked("crnlCheck"), onOff(s.appendReturn));
        check("SAK", checked("uidsakCheck"), onOff(s.appendSak));
        check("UID", checked("uidRadio"), onOff(s.outputUid));
        check("block", number("blockSpin"), QString::number(s.blockNumber));
    }
    if (c.format)
        check("format", text("fmtEdit"), QString::fromLatin1(s.formatLine));
    const int iface = widget<QComboBox>(window, "ifaceCombo")->currentIndex();
    if (c.ifSwitch)
        check("interface", QString::number(iface), QString::number(s.interfaceCdc ? 1 : 0));
    if (c.ifCombo)
        check("keyboard", QString::number(iface), QString::number(s.keyboardEnabled ? 0 : 1));
    return out;
}

// ---------------------------------------------------------------------------
// Random valid edits of the form

struct FormEdits {
    bool checks[7] = {};
    bool keyB = false;
    bool uid = false;
    int gain = 30;
    int interval = 250;
    int block = 4;
    int scanIndex = 0;
    int ifaceChoice = 0;
    QString key;
    QString ulevKey;
    QString plusKey;
    QString format; // cut to the reader's limit when applied
};

QString randomHex(QRandomGenerator &rng, int bytes)
{
    QByteArray data;
    for (int i = 0; i < bytes; ++i)
        data.append(char(rng.bounded(256)));
    return hexText(data);
}

FormEdits drawEdits(QRandomGenerator &rng)
{
    FormEdits e;
    for (bool &check : e.checks)
        check = rng.bounded(2) != 0;
    e.keyB = rng.bounded(2) != 0;
    e.uid = rng.bounded(2) != 0;
    e.gain = rng.bounded(18, 49);
    // Now and then the interval 0, which the HID reader cannot take.
    e.interval = rng.bounded(8) == 0 ? 0 : rng.bounded(65536);
    e.block = rng.bounded(256);
    e.scanIndex = rng.bounded(2);
    e.ifaceChoice = rng.bounded(2);
    e.key = randomHex(rng, 6);
    e.ulevKey = randomHex(rng, 4);
    e.plusKey = randomHex(rng, 16);
    const int length = rng.bounded(59);
    for (int i = 0; i < length; ++i)
        e.format.append(QChar(char(rng.bounded(0x20, 0x7F))));
    return e;
}

void applyEdits(TAVRIXConfig *window, const FormEdits &e)
{
    const char *checks[] = {"ledCheck",  "buzzCheck", "emCheck",    "hfCheck",
                            "capsCheck", "crnlCheck", "uidsakCheck"};
    for (int i = 0; i < 7; ++i)
        widget<QCheckBox>(window, checks[i])->setChecked(e.checks[i]);
    widget<QRadioButton>(window, e.keyB ? "keyBRadio" : "keyARadio")->setChecked(true);
    widget<QRadioButton>(window, e.uid ? "uidRadio" : "blockRadio")->setChecked(true);
    widget<QSpinBox>(window, "gainSpin")->setValue(e.gain);
    widget<QSpinBox>(window, "intervalSpin")->setValue(e.interval);
    widget<QSpinBox>(window, "blockSpin")->setValue(e.block);
    widget<QComboBox>(window, "scanCombo")->setCurrentIndex(e.scanIndex);
    QComboBox *iface = widget<QComboBox>(window, "ifaceCombo");
    if (iface->count() > 0)
        iface->setCurrentIndex(e.ifaceChoice % iface->count());
    widget<QHexLineEdit>(window, "keyEdit")->setText(e.key);
    widget<QHexLineEdit>(window, "ulevEdit")->setText(e.ulevKey);
    widget<QHexLineEdit>(window, "keyplusEdit")->setText(e.plusKey);
    widget<QLineEdit>(window, "fmtEdit")
        ->setText(e.format.left(maxFormatLength(window->firmwareVersion())));
}

// ---------------------------------------------------------------------------
// One cycle in the event loop

enum class LoopEnd { Settled, Quit, Hang };

// Runs the application's event loop: start() first, then until settled()
// holds while no modal box is open (Settled), quit() is called (Quit), or the
// deadline passes (Hang).
// Starts a new Read or Write from the Tools menu once control is back in the
// event loop, as a user would while the current sequence still runs. The form
// takes no edits while a sequence runs, and a Write is refused while a Read
// runs (*writeRefused then says so).
void restartLater(TAVRIXConfig *window, bool write, const FormEdits &edits, bool *writeRefused)
{
    QTimer::singleShot(0, window, [=] {
        if (write && widget<QTabWidget>(window, "tabWidget")->isEnabled())
            applyEdits(window, edits);
        *writeRefused = write && widget<QLabel>(window, "sequenceLabel")->text() !=
                                     QStringLiteral("Writing settings…");
        trigger(window, write);
    });
}

LoopEnd runCycle(const std::function<void()> &start, const std::function<bool()> &settled)
{
    // Not settled before start() has returned: a question it asks (Read over
    // unwritten edits) runs a loop of its own before its box is active.
    bool started = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&settled, &started] {
        if (started && !QApplication::activeModalWidget() && settled())
            QCoreApplication::exit(1);
    });
    poll.start(10);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    deadline.start(cycleDeadlineMs);
    QTimer::singleShot(0, &deadline, [&start, &started] {
        start();
        started = true;
    });
    const int code = QCoreApplication::exec();
    if (code == 0)
        return LoopEnd::Quit;
    return code == 1 ? LoopEnd::Settled : LoopEnd::Hang;
}

// What a cycle must end in.
struct Expected {
    // Refused: a Write after a Read that did not finish sends nothing.
    // NotKept: written, and the read-back shows the reader kept its own
    // interval (0 over HID is the query, which changes nothing).
    enum Kind {
        Read,
        Written,
        WriteError,
        Fatal,
        Warning,
        SilentStop,
        Identifying,
        Refused,
        NotKept
    };
    Kind kind = Read;
    QString text; // fatal text, warning text, or the write error message
    QString title;
};

QString describe(const Expected &e)
{
    static const char *names[] = {"read",    "written",     "write error",      "fatal",
                                  "warning", "silent stop", "identifying stop", "refused",
                                  "not kept"};
    return QStringLiteral("%1 %2").arg(QLatin1String(names[e.kind]), e.text).trimmed();
}

// What a cycle did, as far as the window shows it.
struct Observed {
    LoopEnd end = LoopEnd::Hang;
    QVector<DialogCatcher::Box> boxes;
    QStringList messages;     // status bar messages of the cycle, in order
    QStringList earlyWritten; // "written" shown while the reader held something else
    bool toolBarEnabled = false;

    QString finalMessage() const
    {
        for (int i = messages.size() - 1; i >= 0; --i) {
            const QString &m = messages.at(i);
            if (m == textRead || m == textWritten || m.startsWith(QLatin1String("Config write")) ||
                m.startsWith(QLatin1String("Not kept by the reader")))
                return m;
        }
        return QString();
    }
    QString summary() const
    {
        QStringList boxTexts;
        for (const DialogCatcher::Box &box : boxes)
            boxTexts << QStringLiteral("%1/%2/%3").arg(int(box.icon)).arg(box.title, box.text);
        const char *ends[] = {"settled", "quit", "HANG"};
        return QStringLiteral("end %1; boxes [%2]; final message '%3'; tool bar %4; messages [%5]")
            .arg(QLatin1String(ends[int(end)]), boxTexts.join(QLatin1String("; ")), finalMessage(),
                 onOff(toolBarEnabled), messages.join(QLatin1String(" | ")));
    }
};

// A Write after a Read that stopped before its end is refused and sends
// nothing; a cycle whose last sequence is a Read decides whether the form is
// whole for the next one.
void expectFormState(Expected *expected, bool refused, bool finalWrite, bool *formIncomplete)
{
    if (refused)
        *expected = {Expected::Refused, QStringLiteral("Not written: read again first"), QString()};
    else if (!finalWrite)
        *formIncomplete =
            expected->kind == Expected::Warning || expected->kind == Expected::SilentStop;
}

// Checks the common part of every outcome; returns the problems found.
QStringList checkOutcome(const Expected &expected, const Observed &seen)
{
    QStringList problems;
    if (!seen.earlyWritten.isEmpty())
        problems << QStringLiteral("'%1' shown while the reader's saved settings differ: %2")
                        .arg(textWritten, seen.earlyWritten.join(QLatin1String("; ")));
    if (seen.end == LoopEnd::Hang) {
        problems << QStringLiteral("the cycle never ended");
        return problems;
    }
    if (expected.kind == Expected::Fatal) {
        if (seen.end != LoopEnd::Quit)
            problems << QStringLiteral("no quit after a fatal fault");
        if (seen.boxes.size() != 1 || seen.boxes.first().icon != QMessageBox::Critical ||
            seen.boxes.first().title != QLatin1String("TAVRIX Config") ||
            seen.boxes.first().text != expected.text)
            problems << QStringLiteral("not exactly one critical box '%1'").arg(expected.text);
        return problems;
    }
    if (seen.end != LoopEnd::Settled)
        problems << QStringLiteral("quit without a fatal fault");
    const bool toolBar = expected.kind == Expected::Read || expected.kind == Expected::Written ||
                         expected.kind == Expected::NotKept;
    if (seen.toolBarEnabled != toolBar)
        problems << QStringLiteral("tool bar %1").arg(onOff(seen.toolBarEnabled));
    if (expected.kind == Expected::Refused && !seen.messages.contains(expected.text))
        problems << QStringLiteral("no '%1'").arg(expected.text);
    if (expected.kind == Expected::NotKept) {
        if (seen.boxes.size() != 1 || seen.boxes.first().icon != QMessageBox::Warning ||
            !seen.boxes.first().text.contains(QLatin1String("Scan Interval: sent 0")))
            problems << QStringLiteral("not exactly one warning about the interval");
    } else if (expected.kind == Expected::Warning) {
        if (seen.boxes.size() != 1 || seen.boxes.first().icon != QMessageBox::Warning ||
            seen.boxes.first().title != expected.title || seen.boxes.first().text != expected.text)
            problems << QStringLiteral("not exactly one warning '%1'").arg(expected.text);
    } else if (!seen.boxes.isEmpty()) {
        problems << QStringLiteral("unexpected message box");
    }
    QString final;
    if (expected.kind == Expected::NotKept)
        final = expected.text;
    if (expected.kind == Expected::Read)
        final = textRead;
    else if (expected.kind == Expected::Written)
        final = textWritten;
    else if (expected.kind == Expected::WriteError)
        final = expected.text;
    // A failed Save's message goes on to say what to do next.
    const bool explained = expected.kind == Expected::WriteError &&
                           seen.finalMessage().startsWith(final + QStringLiteral(" — "));
    if (seen.finalMessage() != final && !explained)
        problems
            << QStringLiteral("final message '%1', expected '%2'").arg(seen.finalMessage(), final);
    return problems;
}

// ---------------------------------------------------------------------------
// HID

// The simulated readers behind the seam, counting the commands the window
// has sent and not yet had an answer to, with a hook that may rewrite a reply
// and one that sees every command as it goes out.
class SoakHidAccess : public ForwardingHidAccess
{
public:
    std::function<void(QByteArray *)> tamper;
    std::function<void()> onCommand;
    // Counted down on the session's reader thread.
    std::atomic<int> unanswered{0};

    int readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                    int milliseconds) override
    {
        const int count = sim.readTimeout(handle, data, length, milliseconds);
        if (count < 2 || data[0] != 0x02)
            return count;
        if (tamper) {
            QByteArray report(reinterpret_cast<const char *>(data), count);
            tamper(&report);
            std::memcpy(data, report.constData(), size_t(count));
        }
        int left = unanswered.load();
        while (left > 0 && !unanswered.compare_exchange_weak(left, left - 1)) {
        }
        return count;
    }
    int write(HidHandle *handle, const unsigned char *data, size_t length) override
    {
        // Counted before it goes out: the reader thread may take the reply
        // before the write returns.
        const bool command = length >= 2 && data[0] == 0x02;
        if (command)
            ++unanswered;
        const int result = sim.write(handle, data, length);
        if (command && onCommand)
            onCommand();
        return result;
    }
};

// One window on one simulated HID reader. The window goes first, while the
// access it reads through still exists.
struct HidRig {
    explicit HidRig(const QString &versionText)
        : reader(access.sim.addReader(versionText, QStringLiteral("50AC01"))),
          window(std::make_unique<TAVRIXConfig>())
    {
        window->setHidAccess(&access);
        catcher.setButtonChoice(QStringLiteral("Read"));
        window->session()->setReplyTimes(soakReplyTimes());
        // A reply held back comes once the window has given up on the reader.
        SimulatedHidReader *held = reader;
        QObject::connect(window->session(), &ReaderSession::reported, window.get(),
                         [held](const EngineEvent &event) {
                             if (event.face() != EngineEvent::Face::LinkLost)
                                 return;
                             held->holdRepliesFrom(-1);
                             held->holdReplies(false);
                         });
    }
    ReaderId id() const { return ReaderId::hid(reader->serialNumber(), reader->path()); }

    DialogCatcher catcher;
    SoakHidAccess access;
    SimulatedHidReader *reader;
    std::unique_ptr<TAVRIXConfig> window;
};

enum class HidFault {
    None,
    SilentAfter,
    SilentOn,
    Unplug,
    KeysLetter,
    KeysPending,
    SaveStatus,
    Foreign,
    LateWithin,
    LatePast,
    IgnoredCode,
    Restart,
    Count
};

const char *hidFaultName(HidFault fault)
{
    static const char *names[] = {"none",        "silent-after", "silent-on",    "unplug",
                                  "keys-letter", "keys-P",       "save-status",  "foreign",
                                  "late-within", "late-past",    "ignored-code", "restart"};
    return names[int(fault)];
}

// ---------------------------------------------------------------------------
// CDC-AT

struct AtRig {
    explicit AtRig(const QString &versionText)
        : reader(versionText, QStringLiteral("50AC02")), window(std::make_unique<TAVRIXConfig>())
    {
        window->session()->setReplyTimes(soakReplyTimes());
        // An answer held back comes once the window has given up on the reader.
        QObject::connect(window->session(), &ReaderSession::reported, window.get(),
                         [this](const EngineEvent &event) {
                             if (event.face() != EngineEvent::Face::LinkLost)
                                 return;
                             reader.holdRepliesFrom(QString());
                             reader.holdReplies(false);
                         });
        clock.start();
        QObject::connect(&reader, &SimulatedAtReader::frameReceived, &reader,
                         [this] { lastTraffic = clock.elapsed(); });
        QObject::connect(&reader, &SimulatedAtReader::dataSent, &reader,
                         [this] { lastTraffic = clock.elapsed(); });
        QObject::connect(window->serialPort(), &QSerialPort::readyRead, window.get(),
                         [this] { lastTraffic = clock.elapsed(); });
        catcher.setButtonChoice(QStringLiteral("Read"));
    }
    ReaderId id() const { return ReaderId::port(reader.portName(), reader.serialNumber()); }
    QTimer *replyTimer() const
    {
        const QList<QTimer *> timers = window->findChildren<QTimer *>();
        for (QTimer *timer : timers) {
            if (timer->isSingleShot() && timer->interval() == window->session()->replyTimes().atMs)
                return timer;
        }
        qFatal("no reply timer");
        return nullptr;
    }
    // No command awaits its answer and the line has been quiet for a while.
    bool quiet() const
    {
        QSerialPort *port = window->serialPort();
        return !replyTimer()->isActive() && clock.elapsed() - lastTraffic >= atQuietMs &&
               (!port->isOpen() || port->bytesAvailable() == 0);
    }

    DialogCatcher catcher;
    SimulatedAtReader reader;
    std::unique_ptr<TAVRIXConfig> window;
    QElapsedTimer clock;
    qint64 lastTraffic = 0;
};

enum class AtFault {
    None,
    SilentAfter,
    SilentOn,
    ErrorOn,
    Unplug,
    LateWithin,
    LatePast,
    Noise,
    Cards,
    EndlessOn,
    EndlessIdle,
    NoSerialNumber,
    Restart,
    Count
};

const char *atFaultName(AtFault fault)
{
    static const char *names[] = {"none",   "silent-after", "silent-on",    "error-on",
                                  "unplug", "late-within",  "late-past",    "noise",
                                  "cards",  "endless-on",   "endless-idle", "no-serial",
                                  "restart"};
    return names[int(fault)];
}
} // namespace

class TestSoak : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hidSoak();
    void atSoak();
    void atWriteRestartedEndsOnItsOwnSave();
    void hidWriteRestartedSavesOnce();
    void atReadRestartedWhileIdentifyingReadsEverything();
    void atReadRestartedBeforeHangUpAnswer();
    void atReaderIgnoringHangUpIsRead();
    void atReaderAnsweringOnlyHangUpIsNotResponding();
};

void TestSoak::initTestCase()
{
    // The window stays hidden, so a closed message box is the last window:
    // its quit request would otherwise end the event loop of a later cycle.
    QApplication::setQuitOnLastWindowClosed(false);
    qInfo("soak seed %u", soakSeed);
}

void TestSoak::hidSoak()
{
    QElapsedTimer took;
    took.start();
    QRandomGenerator rng(soakSeed);
    const QStringList versions = {"2.9m", "1.0F", "3.0e", "1.5F", "2.8e", "1.4n", "3.1m"};
    std::unique_ptr<HidRig> rig;
    // The last Read of this window stopped before its end: a Write is refused.
    bool formIncomplete = false;
    QStringList earlyWritten;

    for (int cycle = 0; cycle < hidCycles; ++cycle) {
        const bool fresh = !rig;
        if (fresh)
            formIncomplete = false;
        if (fresh) {
            rig = std::make_unique<HidRig>(versions.at(rng.bounded(versions.size())));
            QObject::connect(rig->window->statusBar(), &QStatusBar::messageChanged,
                             rig->window.get(), [&rig, &earlyWritten](const QString &message) {
                                 if (message != textWritten)
                                     return;
                                 const QStringList diff = formMismatches(
                                     rig->window.get(), rig->reader->model().savedSettings(),
                                     hidCarried(rig->window.get(), true));
                                 if (!diff.isEmpty())
                                     earlyWritten << diff.join(QLatin1String(", "));
                             });
        }
        HidRig &r = *rig;
        const bool write = !fresh && rng.bounded(2) != 0;
        const auto fault = HidFault(rng.bounded(int(HidFault::Count)));
        const int before = r.reader->receivedCommands().size();
        const FormEdits edits = drawEdits(rng);
        const FormEdits restartEdits = drawEdits(rng);
        SimFaults &faults = r.reader->faults();
        // Codes every Read and Write sends.
        const QList<quint8> common = {0x01, 0x31, 0x33, 0x41, 0x35};
        const quint8 code = common.at(rng.bounded(common.size()));
        int number = 0;
        bool restartWrite = false;
        bool restarted = false;
        bool writeRefused = false;
        quint8 ignoredCode = 0;
        switch (fault) {
        case HidFault::None:
        case HidFault::Count:
            break;
        case HidFault::SilentAfter:
            number = rng.bounded(12);
            faults.silentAfter = before + number;
            break;
        case HidFault::SilentOn:
            faults.silentHidCommand = code;
            break;
        case HidFault::Unplug:
            number = rng.bounded(12);
            faults.unplugAfter = before + number;
            break;
        case HidFault::KeysLetter: {
            const char letters[] = {'Q', '?', 'a', 'b', '\0', 'Z', char(0xC1)};
            faults.keysReplyLetter = quint8(letters[rng.bounded(int(sizeof letters))]);
            break;
        }
        case HidFault::KeysPending:
            faults.keysReplyLetter = 'P';
            break;
        case HidFault::SaveStatus:
            faults.saveStatus = rng.bounded(2) ? 1 + rng.bounded(300u) : 0xFFFFFFFFu;
            break;
        case HidFault::Foreign:
            faults.foreignReports = 1 + rng.bounded(8);
            break;
        case HidFault::LateWithin:
            // Every reply a little late, or one reply up to a quarter of a
            // second late, within a reply time far longer.
            if (rng.bounded(2)) {
                faults.lateTicks = 1 + rng.bounded(2);
                faults.lateMs = rng.bounded(3);
            } else {
                faults.lateMs = 50 + rng.bounded(200);
                faults.lateHidCommand = code;
                r.window->session()->setReplyTimes(lateReplyTimes());
            }
            break;
        case HidFault::LatePast:
            // The reply comes only after the window has given up on the
            // reader (the draw keeps the cycles after it as they are).
            rng.bounded(100);
            r.reader->holdRepliesFrom(code);
            break;
        case HidFault::IgnoredCode: {
            const quint8 replacements[] = {0x3B, 0x40, 0x45, 0x00, 0x81, 0xFF};
            const quint8 replacement = replacements[rng.bounded(int(sizeof replacements))];
            ignoredCode = code;
            r.access.tamper = [code, replacement](QByteArray *report) {
                if (quint8(report->at(1)) == code)
                    (*report)[1] = char(replacement);
            };
            break;
        }
        case HidFault::Restart: {
            number = 1 + rng.bounded(9);
            restartWrite = rng.bounded(2) != 0;
            TAVRIXConfig *window = r.window.get();
            SimulatedHidReader *reader = r.reader;
            r.access.onCommand = [=, &restarted, &writeRefused] {
                if (restarted || reader->receivedCommands().size() != before + number)
                    return;
                restarted = true;
                restartLater(window, restartWrite, restartEdits, &writeRefused);
            };
            break;
        }
        }
        if (write)
            applyEdits(r.window.get(), edits);

        const QString context =
            QStringLiteral("seed %1, HID cycle %2, reader %3, %4, fault %5 (%6)")
                .arg(soakSeed)
                .arg(cycle)
                .arg(r.reader->model().versionText(), write   ? "Write"
                                                      : fresh ? "connect"
                                                              : "Read")
                .arg(QLatin1String(hidFaultName(fault)))
                .arg(number);

        // Showing the message a cycle ends with again would not be noticed.
        r.window->statusBar()->clearMessage();
        const int boxesBefore = r.catcher.boxes.size();
        const ReaderSettings savedBefore = r.reader->model().savedSettings();
        const int saveCountBefore = r.reader->model().saveCount();
        QStringList messages;
        const QMetaObject::Connection recorder =
            QObject::connect(r.window->statusBar(), &QStatusBar::messageChanged, r.window.get(),
                             [&messages](const QString &m) { messages << m; });
        earlyWritten.clear();
        bool connected = true;

        Observed seen;
        seen.end = runCycle(
            [&] {
                if (fresh)
                    connected = r.window->connectReader(r.id());
                else
                    trigger(r.window.get(), write);
            },
            // Settled once no command awaits its reply and no sequence runs (one
            // whose reply never comes ends at its reply time).
            [&r] {
                return r.access.unanswered == 0 && r.reader->pendingReports() == 0 &&
                       widget<QLabel>(r.window.get(), "sequenceLabel")->text().isEmpty();
            });
        QObject::disconnect(recorder);
        QVERIFY2(connected, qPrintable(context));
        // A Read over unwritten edits asks first (answered Read).
        const auto boxes = r.catcher.boxes.mid(boxesBefore);
        for (const DialogCatcher::Box &box : boxes)
            if (box.text != textReadAnyway)
                seen.boxes << box;
        seen.messages = messages;
        seen.earlyWritten = earlyWritten;
        seen.toolBarEnabled = widget<QToolBar>(r.window.get(), "mainToolBar")->isEnabled();

        // The outcome the program documents for this fault.
        const QList<quint8> sent = r.reader->receivedCommands().mid(before);
        // A refused Write leaves the running sequence to end as it would.
        const bool finalWrite = restarted && !writeRefused ? restartWrite : write;
        Expected expected;
        expected.kind = finalWrite ? Expected::Written : Expected::Read;
        const bool hf = hasCapability(r.window->firmwareVersion(), HF_Reader);
        switch (fault) {
        case HidFault::SilentAfter:
            if (sent.size() > number)
                expected = {Expected::Fatal, textNotResponding, QString()};
            break;
        case HidFault::SilentOn:
        case HidFault::LatePast:
            if (sent.contains(code))
                expected = {Expected::Fatal, textNotResponding, QString()};
            break;
        case HidFault::Unplug:
            if (sent.size() > number)
                expected = {Expected::Fatal, textDisconnected, QString()};
            break;
        case HidFault::KeysLetter:
            if (hf)
                expected = {Expected::Warning, textInvalidKeys,
                            QStringLiteral("Mifare Classic Key")};
            break;
        case HidFault::KeysPending:
            // "P" ends a Write without a word; a Read takes it for invalid data.
            if (hf && write)
                expected = {Expected::SilentStop, QString(), QString()};
            else if (hf)
                expected = {Expected::Warning, textInvalidKeys,
                            QStringLiteral("Mifare Classic Key")};
            break;
        case HidFault::SaveStatus:
            if (write)
                expected = {Expected::WriteError,
                            QStringLiteral("Config write error %1").arg(faults.saveStatus),
                            QString()};
            break;
        case HidFault::IgnoredCode:
            // A reply with another code is no reply to the command.
            if (sent.contains(ignoredCode))
                expected = {Expected::Fatal, textNotResponding, QString()};
            break;
        default:
            break;
        }
        const bool refused = write && formIncomplete;
        expectFormState(&expected, refused, finalWrite, &formIncomplete);
        if (expected.kind == Expected::Written &&
            r.window->session()->writeValues().number(Setting::ScanInterval) == 0)
            expected = {Expected::NotKept, QStringLiteral("Not kept by the reader: Scan Interval"),
                        QString()};
        const QString detail = QStringLiteral("%1: expected %2; saw %3; sent %4")
                                   .arg(context, describe(expected), seen.summary())
                                   .arg(sent.size());

        QStringList problems = checkOutcome(expected, seen);
        if (refused && !sent.isEmpty())
            problems << QStringLiteral("commands sent although the Write was refused");
        if (expected.kind == Expected::Read && seen.end == LoopEnd::Settled)
            problems << formMismatches(r.window.get(), r.reader->model().settings(),
                                       hidCarried(r.window.get(), false));
        if ((expected.kind == Expected::Written || expected.kind == Expected::NotKept) &&
            seen.end == LoopEnd::Settled) {
            // The form keeps the interval sent, marked as not written.
            ReaderSettings shown = r.reader->model().savedSettings();
            if (expected.kind == Expected::NotKept)
                shown.scanInterval = 0;
            problems << formMismatches(r.window.get(), shown, hidCarried(r.window.get(), true));
            if (r.reader->model().saveCount() == saveCountBefore)
                problems << QStringLiteral("nothing saved");
        }
        if (expected.kind == Expected::WriteError || expected.kind == Expected::Warning ||
            expected.kind == Expected::SilentStop) {
            if (r.reader->model().saveCount() != saveCountBefore ||
                r.reader->model().savedSettings() != savedBefore)
                problems << QStringLiteral("saved although the write did not end");
        }
        if ((expected.kind == Expected::Warning ||
             (expected.kind == Expected::SilentStop && fault == HidFault::KeysPending)) &&
            (sent.isEmpty() || sent.last() != 0x34))
            problems << QStringLiteral("commands went on after the Keys reply");
        if (expected.kind == Expected::Fatal && fault == HidFault::IgnoredCode &&
            sent.last() != ignoredCode)
            problems << QStringLiteral("commands went on after the ignored reply");
        QVERIFY2(problems.isEmpty(), qPrintable(detail + QStringLiteral("\n  ") +
                                                problems.join(QLatin1String("\n  "))));

        // A fatal outcome ends that window: the next cycle gets a fresh one.
        if (seen.end == LoopEnd::Quit) {
            rig.reset();
            continue;
        }
        faults = SimFaults();
        r.reader->holdRepliesFrom(-1);
        r.reader->holdReplies(false);
        r.window->session()->setReplyTimes(soakReplyTimes());
        r.access.tamper = nullptr;
        r.access.onCommand = nullptr;
        r.access.unanswered = 0;
    }
    qInfo("%d HID cycles in %lld ms", hidCycles, took.elapsed());
}

void TestSoak::atSoak()
{
    QElapsedTimer took;
    took.start();
    QRandomGenerator rng(soakSeed ^ 0xA7u);
    const QStringList versions = {"2.9m", "3.0e", "1.0F", "2.8e", "3.0m", "1.5m", "3.1e"};
    std::unique_ptr<AtRig> rig;
    // The last Read of this window stopped before its end: a Write is refused.
    bool formIncomplete = false;
    QStringList earlyWritten;

    for (int cycle = 0; cycle < atCycles; ++cycle) {
        const bool fresh = !rig;
        if (fresh)
            formIncomplete = false;
        if (fresh) {
            rig = std::make_unique<AtRig>(versions.at(rng.bounded(versions.size())));
            QVERIFY2(rig->reader.isServing(), qPrintable(rig->reader.errorString()));
            QObject::connect(rig->window->statusBar(), &QStatusBar::messageChanged,
                             rig->window.get(), [&rig, &earlyWritten](const QString &message) {
                                 if (message != textWritten)
                                     return;
                                 const QStringList diff = formMismatches(
                                     rig->window.get(), rig->reader.model().savedSettings(),
                                     atCarried(rig->window.get()));
                                 if (!diff.isEmpty())
                                     earlyWritten << diff.join(QLatin1String(", "));
                             });
        }
        AtRig &r = *rig;
        const bool write = !fresh && rng.bounded(2) != 0;
        const auto fault = AtFault(rng.bounded(int(AtFault::Count)));
        const int before = r.reader.receivedCommands().size();
        const FormEdits edits = drawEdits(rng);
        const FormEdits restartEdits = drawEdits(rng);
        SimFaults &faults = r.reader.faults();
        // Commands every Read (and every Write) sends.
        const QStringList readCommands = {"I", "+T?", "+SCAN?", "+F?"};
        const QString command =
            write ? QStringLiteral("+P") : readCommands.at(rng.bounded(readCommands.size()));
        int number = 0;
        bool restartWrite = false;
        bool restarted = false;
        bool writeRefused = false;
        QMetaObject::Connection hook;
        switch (fault) {
        case AtFault::None:
        case AtFault::Count:
            break;
        case AtFault::SilentAfter:
            number = rng.bounded(12);
            faults.silentAfter = before + number;
            break;
        case AtFault::SilentOn:
            faults.silentAtCommand = command;
            break;
        case AtFault::ErrorOn:
            faults.errorAtCommand = command;
            break;
        case AtFault::Unplug:
            number = rng.bounded(12);
            faults.unplugAfter = before + number;
            break;
        case AtFault::LateWithin:
            // Every answer a little late, or one up to a quarter of a second
            // late, within a reply time far longer.
            if (rng.bounded(2)) {
                faults.lateMs = 10 + rng.bounded(40);
            } else {
                faults.lateMs = 100 + rng.bounded(150);
                faults.lateAtCommand = command;
            }
            number = faults.lateMs;
            r.window->session()->setReplyTimes(lateReplyTimes());
            break;
        case AtFault::LatePast:
            // The answer comes only after the window has given up on the
            // reader (the draw keeps the cycles after it as they are).
            rng.bounded(400);
            r.reader.holdRepliesFrom(command);
            break;
        case AtFault::Noise: {
            // None of them a settings reply: "+Z" alone would be one (buzzer off).
            const QList<QByteArray> noise = {"0012345678", "+Q1", "OK ",      "ok",
                                             "Error",      "+",   "\x01\x02", "+AZZZZZZZZZZZZ"};
            const int count = 1 + rng.bounded(3);
            for (int i = 0; i < count; ++i)
                faults.noiseLines << noise.at(rng.bounded(noise.size()));
            if (rng.bounded(2))
                faults.noiseAtCommand = command;
            number = count;
            break;
        }
        case AtFault::Cards: {
            // Card numbers in between, after some of the commands.
            number = 1 + rng.bounded(6);
            SimulatedAtReader *reader = &r.reader;
            hook =
                QObject::connect(&r.reader, &SimulatedAtReader::commandReceived, &r.reader,
                                 [reader, before, number] {
                                     if ((reader->receivedCommands().size() - before) % number == 0)
                                         reader->sendLine("0012345678");
                                 });
            break;
        }
        case AtFault::EndlessOn:
            faults.endlessAtCommand = command;
            number = rng.bounded(2) ? 10 : 4000 + rng.bounded(16000);
            faults.endlessBytes = number == 10 ? QByteArray("0012345678") : QByteArray(number, '7');
            break;
        case AtFault::EndlessIdle:
            number = 4097 + rng.bounded(20000);
            break;
        case AtFault::NoSerialNumber:
            faults.endlessAtCommand = QStringLiteral("I");
            faults.endlessBytes =
                "TAVRIX RFID reader " + r.reader.model().versionText().toLatin1() + "\r\nOK\r\n";
            break;
        case AtFault::Restart: {
            number = 1 + rng.bounded(9);
            restartWrite = rng.bounded(2) != 0;
            TAVRIXConfig *window = r.window.get();
            SimulatedAtReader *reader = &r.reader;
            hook = QObject::connect(
                &r.reader, &SimulatedAtReader::commandReceived, &r.reader,
                [=, &restarted, &writeRefused] {
                    if (restarted || reader->receivedCommands().size() != before + number)
                        return;
                    restarted = true;
                    restartLater(window, restartWrite, restartEdits, &writeRefused);
                });
            break;
        }
        }
        if (write)
            applyEdits(r.window.get(), edits);

        const QString context =
            QStringLiteral("seed %1, CDC-AT cycle %2, reader %3, %4, fault %5 (%6 %7)")
                .arg(soakSeed)
                .arg(cycle)
                .arg(r.reader.model().versionText(), write   ? "Write"
                                                     : fresh ? "connect"
                                                             : "Read")
                .arg(QLatin1String(atFaultName(fault)))
                .arg(number)
                .arg(command);

        // Showing the message a cycle ends with again would not be noticed.
        r.window->statusBar()->clearMessage();
        const int boxesBefore = r.catcher.boxes.size();
        const ReaderSettings savedBefore = r.reader.model().savedSettings();
        const int saveCountBefore = r.reader.model().saveCount();
        QStringList messages;
        const QMetaObject::Connection recorder =
            QObject::connect(r.window->statusBar(), &QStatusBar::messageChanged, r.window.get(),
                             [&messages](const QString &m) { messages << m; });
        earlyWritten.clear();
        bool connected = true;

        Observed seen;
        seen.end = runCycle(
            [&] {
                if (fault == AtFault::EndlessIdle) {
                    // A line without end, then the line end: all of it dropped.
                    r.reader.sendRaw(QByteArray(number, '7'));
                    r.reader.sendLine("0012345678");
                }
                if (fresh)
                    connected = r.window->connectReader(r.id());
                else
                    trigger(r.window.get(), write);
            },
            [&r] { return r.quiet(); });
        QObject::disconnect(recorder);
        QObject::disconnect(hook);
        QVERIFY2(connected, qPrintable(context));
        // A Read over unwritten edits asks first (answered Read).
        const auto boxes = r.catcher.boxes.mid(boxesBefore);
        for (const DialogCatcher::Box &box : boxes)
            if (box.text != textReadAnyway)
                seen.boxes << box;
        seen.messages = messages;
        seen.earlyWritten = earlyWritten;
        seen.toolBarEnabled = widget<QToolBar>(r.window.get(), "mainToolBar")->isEnabled();

        const QStringList sent = r.reader.receivedCommands().mid(before);
        // A refused Write leaves the running sequence to end as it would.
        const bool finalWrite = restarted && !writeRefused ? restartWrite : write;
        Expected expected;
        expected.kind = finalWrite ? Expected::Written : Expected::Read;
        switch (fault) {
        case AtFault::SilentAfter:
            if (sent.size() > number)
                expected = {Expected::Fatal, textNotResponding, QString()};
            break;
        case AtFault::SilentOn:
        case AtFault::LatePast:
        case AtFault::EndlessOn:
            if (sent.contains(command))
                expected = {Expected::Fatal, textNotResponding, QString()};
            break;
        case AtFault::ErrorOn:
            if (sent.contains(command))
                expected = {Expected::Fatal, textCommError, QString()};
            break;
        case AtFault::Unplug:
            if (sent.size() > number)
                expected = {Expected::Fatal, textDisconnected, QString()};
            break;
        case AtFault::NoSerialNumber:
            // The wait for the serial number is bounded like any other; a
            // Write's read-back identifies the reader too.
            expected = {Expected::Fatal, textNotResponding, QString()};
            break;
        default:
            break;
        }
        const bool refused = write && formIncomplete;
        expectFormState(&expected, refused, finalWrite, &formIncomplete);
        const QString detail =
            QStringLiteral("%1: expected %2; saw %3; sent [%4]")
                .arg(context, describe(expected), seen.summary(), sent.join(QLatin1Char(' ')));

        QStringList problems = checkOutcome(expected, seen);
        if (refused && !sent.isEmpty())
            problems << QStringLiteral("commands sent although the Write was refused");
        if (seen.end == LoopEnd::Settled) {
            const int state = expected.kind == Expected::Identifying ? TAVRIXConfig::identifying
                                                                     : TAVRIXConfig::idle;
            if (r.window->operationState() != state)
                problems << QStringLiteral("operation state %1").arg(r.window->operationState());
        }
        if (expected.kind == Expected::Read && seen.end == LoopEnd::Settled)
            problems << formMismatches(r.window.get(), r.reader.model().settings(),
                                       atCarried(r.window.get()));
        if (expected.kind == Expected::Written && seen.end == LoopEnd::Settled) {
            problems << formMismatches(r.window.get(), r.reader.model().savedSettings(),
                                       atCarried(r.window.get()));
            if (r.reader.model().saveCount() == saveCountBefore)
                problems << QStringLiteral("nothing saved");
        }
        if (expected.kind == Expected::Identifying &&
            (r.reader.model().saveCount() != saveCountBefore ||
             r.reader.model().savedSettings() != savedBefore))
            problems << QStringLiteral("saved during a Read");
        if (fault == AtFault::EndlessIdle) {
            for (const QString &m : qAsConst(messages)) {
                if (m.startsWith(QLatin1String("Scanned:")))
                    problems
                        << QStringLiteral("part of the endless line shown: %1").arg(m.left(40));
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(detail + QStringLiteral("\n  ") +
                                                problems.join(QLatin1String("\n  "))));

        if (seen.end == LoopEnd::Quit) {
            rig.reset();
            continue;
        }
        faults = SimFaults();
        r.reader.holdRepliesFrom(QString());
        r.reader.holdReplies(false);
        r.window->session()->setReplyTimes(soakReplyTimes());
    }
    qInfo("%d CDC-AT cycles in %lld ms", atCycles, took.elapsed());
}

// An HID Write started again while a reply of the first one is awaited: that
// reply must not carry the first Write on to a Save of its own, which would
// report success before the new Write has sent the whole form.
void TestSoak::hidWriteRestartedSavesOnce()
{
    HidRig r(QStringLiteral("2.8e"));
    QVERIFY(r.window->connectReader(r.id()));
    QTRY_VERIFY_WITH_TIMEOUT(r.access.unanswered == 0 &&
                                 r.window->statusBar()->currentMessage() == textRead,
                             cycleDeadlineMs);

    widget<QSpinBox>(r.window.get(), "intervalSpin")->setValue(1000);
    widget<QLineEdit>(r.window.get(), "fmtEdit")->setText(QStringLiteral("A"));
    // Capitalize is the last command before the format line and Save. Its
    // reply to the first Write is held back until the Write has been started
    // again, so that it comes while the second Write awaits its version,
    // however slow the machine; the second Write's replies come at once.
    r.reader->holdRepliesFrom(0x35);
    bool restarted = false;
    TAVRIXConfig *window = r.window.get();
    r.access.onCommand = [&r, &restarted, window] {
        if (restarted || r.reader->receivedCommands().constLast() != 0x35)
            return;
        restarted = true;
        QTimer::singleShot(0, window, [&r, window] {
            widget<QSpinBox>(window, "intervalSpin")->setValue(2000);
            widget<QLineEdit>(window, "fmtEdit")->setText(QStringLiteral("BB"));
            trigger(window, true);
            r.reader->holdRepliesFrom(-1);
            r.reader->holdReplies(false);
        });
    };
    int savesWhenShown = -1;
    QStringList differencesWhenShown;
    QStringList messages;
    r.window->statusBar()->clearMessage();
    QObject::connect(
        r.window->statusBar(), &QStatusBar::messageChanged, window, [&](const QString &message) {
            messages << message;
            if (message != textWritten)
                return;
            savesWhenShown = r.reader->model().saveCount();
            differencesWhenShown =
                formMismatches(window, r.reader->model().savedSettings(), hidCarried(window, true));
        });
    r.reader->clearLog();
    trigger(window, true);
    QTRY_VERIFY_WITH_TIMEOUT(r.access.unanswered == 0 && r.reader->pendingReports() == 0 &&
                                 messages.contains(textWritten),
                             cycleDeadlineMs);

    QVERIFY(restarted);
    // The reply to Capitalize is dropped; the second Write runs alone.
    // Then the read-back that checks the second Write.
    QCOMPARE(
        r.reader->receivedCommands().mid(0, 12),
        QList<quint8>({0x01, 0x31, 0x33, 0x41, 0x35, 0x01, 0x31, 0x33, 0x41, 0x35, 0x3A, 0x3F}));
    QCOMPARE(r.reader->receivedCommands().value(12), quint8(0x01));
    QCOMPARE(savesWhenShown, 1);
    QCOMPARE(differencesWhenShown, QStringList());
    QCOMPARE(r.reader->model().savedSettings().scanInterval, 2000);
    QCOMPARE(r.reader->model().savedSettings().formatLine, QByteArray("BB"));
    QCOMPARE(messages.count(textWritten), 1);
    QVERIFY(widget<QToolBar>(window, "mainToolBar")->isEnabled());
    QVERIFY(r.catcher.boxes.isEmpty());
}

// A Write started again while a command of the first one awaits its answer:
// the "OK" to that command must not move the new Write on, or the new Write
// runs one command ahead and reports success before "+P" has been answered.
void TestSoak::atWriteRestartedEndsOnItsOwnSave()
{
    AtRig r(QStringLiteral("2.8e"));
    QVERIFY2(r.reader.isServing(), qPrintable(r.reader.errorString()));
    QVERIFY(r.window->connectReader(r.id()));
    QTRY_VERIFY_WITH_TIMEOUT(r.window->operationState() == TAVRIXConfig::idle &&
                                 r.window->statusBar()->currentMessage() == textRead,
                             cycleDeadlineMs);

    widget<QSpinBox>(r.window.get(), "intervalSpin")->setValue(1234);
    widget<QComboBox>(r.window.get(), "scanCombo")->setCurrentIndex(1);
    widget<QLineEdit>(r.window.get(), "fmtEdit")->setText(QStringLiteral("%U-x"));
    // The second Write goes out while "+T1234" of the first awaits its "OK".
    bool restarted = false;
    QObject::connect(&r.reader, &SimulatedAtReader::commandReceived, &r.reader,
                     [&r, &restarted](const QString &command) {
                         if (restarted || command != QLatin1String("+T1234"))
                             return;
                         restarted = true;
                         trigger(r.window.get(), true);
                     });
    int savesWhenShown = -1;
    QStringList differencesWhenShown;
    QStringList messages;
    QObject::connect(r.window->statusBar(), &QStatusBar::messageChanged, r.window.get(),
                     [&](const QString &message) {
                         messages << message;
                         if (message != textWritten)
                             return;
                         savesWhenShown = r.reader.model().saveCount();
                         differencesWhenShown =
                             formMismatches(r.window.get(), r.reader.model().savedSettings(),
                                            atCarried(r.window.get()));
                     });
    r.reader.clearLog();
    trigger(r.window.get(), true);
    QTRY_VERIFY_WITH_TIMEOUT(r.quiet() && r.window->operationState() == TAVRIXConfig::idle,
                             cycleDeadlineMs);

    QVERIFY(restarted);
    // Then the read-back that checks the second Write.
    QCOMPARE(r.reader.receivedCommands().mid(0, 7),
             QStringList({"+Z1", "+T1234", "+Z1", "+T1234", "+SCAN0", "+F=%U-x", "+P"}));
    QVERIFY(r.reader.receivedCommands().size() > 7);
    QCOMPARE(savesWhenShown, 1);
    QCOMPARE(differencesWhenShown, QStringList());
    QCOMPARE(messages, QStringList{textWritten});
    QVERIFY(widget<QToolBar>(r.window.get(), "mainToolBar")->isEnabled());
    QVERIFY(r.catcher.boxes.isEmpty());
}

// A Read started again while "I" of the first awaits its answer: the answer
// to the first "I" must not let the new Read run ahead, or it ends before the
// last query has been answered and misses that setting.
void TestSoak::atReadRestartedWhileIdentifyingReadsEverything()
{
    AtRig r(QStringLiteral("2.8e"));
    QVERIFY2(r.reader.isServing(), qPrintable(r.reader.errorString()));
    r.reader.model().settings().formatLine = "%U-x";
    r.reader.model().settings().scanInterval = 777;
    QVERIFY(r.window->connectReader(r.id()));
    QTRY_VERIFY_WITH_TIMEOUT(r.window->operationState() == TAVRIXConfig::idle &&
                                 r.window->statusBar()->currentMessage() == textRead,
                             cycleDeadlineMs);
    QCOMPARE(widget<QLineEdit>(r.window.get(), "fmtEdit")->text(), QStringLiteral("%U-x"));

    widget<QLineEdit>(r.window.get(), "fmtEdit")->setText(QStringLiteral("old"));
    widget<QSpinBox>(r.window.get(), "intervalSpin")->setValue(1);
    bool restarted = false;
    QObject::connect(&r.reader, &SimulatedAtReader::commandReceived, &r.reader,
                     [&r, &restarted](const QString &command) {
                         if (restarted || command != QLatin1String("I"))
                             return;
                         restarted = true;
                         trigger(r.window.get(), false);
                     });
    r.window->statusBar()->clearMessage();
    QStringList differencesWhenShown{QStringLiteral("never shown")};
    QStringList messages;
    QObject::connect(r.window->statusBar(), &QStatusBar::messageChanged, r.window.get(),
                     [&](const QString &message) {
                         messages << message;
                         if (message == textRead)
                             differencesWhenShown =
                                 formMismatches(r.window.get(), r.reader.model().settings(),
                                                atCarried(r.window.get()));
                     });
    r.reader.clearLog();
    trigger(r.window.get(), false);
    QTRY_VERIFY_WITH_TIMEOUT(r.quiet() && r.window->operationState() == TAVRIXConfig::idle,
                             cycleDeadlineMs);

    QVERIFY(restarted);
    QCOMPARE(r.reader.receivedCommands(), QStringList({"I", "I", "+Z?", "+T?", "+SCAN?", "+F?"}));
    QCOMPARE(differencesWhenShown, QStringList());
    // Neither answer to "I" is taken for a card.
    QCOMPARE(messages, QStringList({"Connected to TAVRIX v2.8e", textRead}));
    QCOMPARE(widget<QLineEdit>(r.window.get(), "fmtEdit")->text(), QStringLiteral("%U-x"));
    QCOMPARE(widget<QSpinBox>(r.window.get(), "intervalSpin")->value(), 777);
    QCOMPARE(r.window->statusBar()->currentMessage(), textRead);
    QVERIFY(widget<QToolBar>(r.window.get(), "mainToolBar")->isEnabled());
    // The edit made before the Read was given up when it asked, once.
    QCOMPARE(r.catcher.texts(), QStringList{textReadAnyway});
}

// A Read started again right after connecting, before the reader has
// answered anything: the "OK" to "H" belongs to neither Read.
void TestSoak::atReadRestartedBeforeHangUpAnswer()
{
    AtRig r(QStringLiteral("2.8e"));
    QVERIFY2(r.reader.isServing(), qPrintable(r.reader.errorString()));
    r.reader.model().settings().formatLine = "%U-x";
    r.reader.model().settings().scanInterval = 777;
    QStringList messages;
    QObject::connect(r.window->statusBar(), &QStatusBar::messageChanged, r.window.get(),
                     [&messages](const QString &message) { messages << message; });
    QVERIFY(r.window->connectReader(r.id()));
    trigger(r.window.get(), false);
    QTRY_VERIFY_WITH_TIMEOUT(r.quiet() && r.window->operationState() == TAVRIXConfig::idle,
                             cycleDeadlineMs);

    QCOMPARE(r.reader.receivedCommands(),
             QStringList({"H", "I", "I", "+Z?", "+T?", "+SCAN?", "+F?"}));
    QCOMPARE(formMismatches(r.window.get(), r.reader.model().settings(), atCarried(r.window.get())),
             QStringList());
    QCOMPARE(messages, QStringList({"Connected to TAVRIX v2.8e", textRead}));
    QVERIFY(widget<QToolBar>(r.window.get(), "mainToolBar")->isEnabled());
    QVERIFY(r.catcher.boxes.isEmpty());
}

// A reader that does not answer "H" at all: the first "OK" it sends ends the
// answer to "I" and starts the queries.
void TestSoak::atReaderIgnoringHangUpIsRead()
{
    AtRig r(QStringLiteral("2.8e"));
    QVERIFY2(r.reader.isServing(), qPrintable(r.reader.errorString()));
    r.reader.faults().silentAtCommand = QStringLiteral("H");
    r.reader.model().settings().formatLine = "%U-x";
    QVERIFY(r.window->connectReader(r.id()));
    QTRY_VERIFY_WITH_TIMEOUT(r.quiet() && r.window->operationState() == TAVRIXConfig::idle,
                             cycleDeadlineMs);
    QCOMPARE(r.reader.receivedCommands(), QStringList({"H", "I", "+Z?", "+T?", "+SCAN?", "+F?"}));
    QCOMPARE(r.window->statusBar()->currentMessage(), textRead);
    QCOMPARE(widget<QLineEdit>(r.window.get(), "fmtEdit")->text(), QStringLiteral("%U-x"));

    // Nor does an interrupted Read later leave anything behind.
    bool restarted = false;
    QObject::connect(&r.reader, &SimulatedAtReader::commandReceived, &r.reader,
                     [&r, &restarted](const QString &command) {
                         if (restarted || command != QLatin1String("+T?"))
                             return;
                         restarted = true;
                         trigger(r.window.get(), false);
                     });
    widget<QLineEdit>(r.window.get(), "fmtEdit")->setText(QStringLiteral("old"));
    r.reader.clearLog();
    trigger(r.window.get(), false);
    QTRY_VERIFY_WITH_TIMEOUT(r.quiet() && r.window->operationState() == TAVRIXConfig::idle,
                             cycleDeadlineMs);
    QVERIFY(restarted);
    QCOMPARE(r.reader.receivedCommands(),
             QStringList({"I", "+Z?", "+T?", "I", "+Z?", "+T?", "+SCAN?", "+F?"}));
    QCOMPARE(widget<QLineEdit>(r.window.get(), "fmtEdit")->text(), QStringLiteral("%U-x"));
    QCOMPARE(r.window->statusBar()->currentMessage(), textRead);
    // The edit made before the Read was given up when it asked, once.
    QCOMPARE(r.catcher.texts(), QStringList{textReadAnyway});
}

// A reader that answers the "H" written on opening the port and then nothing:
// that "OK" stops the time-out armed by "I", which must not leave the program
// waiting for good.
void TestSoak::atReaderAnsweringOnlyHangUpIsNotResponding()
{
    AtRig r(QStringLiteral("2.9m"));
    QVERIFY2(r.reader.isServing(), qPrintable(r.reader.errorString()));
    r.reader.faults().silentAfter = 1;
    bool connected = false;
    const LoopEnd end =
        runCycle([&] { connected = r.window->connectReader(r.id()); }, [] { return false; });
    QVERIFY(connected);
    QVERIFY(end == LoopEnd::Quit);
    QCOMPARE(r.catcher.texts(), QStringList{textNotResponding});
    QCOMPARE(r.reader.receivedCommands(), QStringList({"H", "I"}));
    QVERIFY(r.reader.sentBytes().startsWith("OK\r\n"));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
