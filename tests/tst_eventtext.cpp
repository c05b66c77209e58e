// The engine's outcomes as values, and the words each face gives them from
// the one catalogue: the window in English and Russian, tavrixctl in English.
// The catalogue says every event and every reader job's reason, and the
// Russian translation has each of its sentences.
#include "catalogue/eventwords.h"
#include "catalogue/reasonwords.h"
#include "engine/engineevent.h"
#include "station/eventsentence.h"
#include "ui/eventtext.h"

#include <QTranslator>
#include <QtTest>

// QTest::addColumn and QFETCH look a type up in Qt's meta-type system, so a type used as a table
// column is declared to it here.
Q_DECLARE_METATYPE(EngineEvent::Face)
Q_DECLARE_METATYPE(JobReason)
Q_DECLARE_METATYPE(ReasonFace)

namespace
{
using Kind = EngineEvent::Kind;

// Same as EngineEvent::of; it builds the table rows whose expected face is LinkLost.
EngineEvent linkEvent(Kind kind)
{
    return EngineEvent::of(kind);
}

// Russian, noting every text it has no translation for: a sentence of the
// catalogue that would be shown in English.
class RecordingTranslator : public QTranslator
{
public:
    // Keeps only the pointer, so the translator handed in must outlive this one.
    explicit RecordingTranslator(const QTranslator *russian) : russian(russian) {}
    // No file is ever loaded into this object, so the inherited answer would be true, and
    // installTranslator() returns false for an empty translator. The tests check that result.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *disambiguation,
                      int n) const override
    {
        const QString text = russian->translate(context, source, disambiguation, n);
        // An empty result is how a translator says it has no translation. It is noted and still
        // returned as it came, so Qt goes on to fall back to the source text just as it would
        // without the recorder.
        if (text.isEmpty())
            missing << QStringLiteral("%1: %2").arg(QLatin1String(context),
                                                    QString::fromUtf8(source));
        return text;
    }
    // Mutable because translate() is const in QTranslator. A test makes a new recorder for each
    // row, so the list holds the gaps of one event or reason only.
    mutable QStringList missing;

private:
    // Not owned; the tests pass the test object's own member.
    const QTranslator *russian;
};

// Every kind of event, with each of the arguments that choose its words.
QList<QPair<QByteArray, EngineEvent>> everyEvent()
{
    // The first of each pair becomes the name of the table row, so it has to tell the variants of
    // one kind apart.
    QList<QPair<QByteArray, EngineEvent>> events;
    // Walks the enum by number, so ConfigRead must stay the first kind and Disconnected the last,
    // with no gaps between them. A kind added after Disconnected would get no row until this bound
    // is moved. These events carry no arguments; the ones whose words depend on an argument are
    // added below.
    for (int kind = int(Kind::ConfigRead); kind <= int(Kind::Disconnected); ++kind)
        events.append({"kind " + QByteArray::number(kind), EngineEvent::of(Kind(kind))});
    for (const Setting key : {Setting::ClassicKey, Setting::UltralightKey, Setting::PlusKey}) {
        events.append(
            {"KeyNotWhole " + QByteArray::number(int(key)), EngineEvent::keyNotWhole(key)});
        events.append({"LineBreak " + QByteArray::number(int(key)), EngineEvent::lineBreak(key)});
    }
    // The format line is not a key, so it joins the line breaks but has no KeyNotWhole event.
    events.append({"LineBreak FormatLine", EngineEvent::lineBreak(Setting::FormatLine)});
    events.append({"LineBreak unnamed", EngineEvent::lineBreakUnnamed()});
    // All four problems get the same arguments, though the length 58 shows only in the words for
    // TooLong and the character list only in those for NotLatin1 and ControlCharacter. The literal
    // is the four characters \x09, not a tab.
    for (const FormatLineProblem problem :
         {FormatLineProblem::TooLong, FormatLineProblem::LineBreak, FormatLineProblem::NotLatin1,
          FormatLineProblem::ControlCharacter})
        events.append({"FormatLineRefused " + QByteArray::number(int(problem)),
                       EngineEvent::formatLineRefused(problem, 58, QStringLiteral("\\x09"))});
    // Any status but 0 takes the error wording with the number in it; 0 would give "Configuration
    // has been written".
    events.append({"WriteError 5", EngineEvent::saveOutcome(5)});
    events.append({"Scanned", EngineEvent::scanned(QStringLiteral("04A1B2C3"))});
    return events;
}

// Every kind of reason, with each of the arguments that choose its words.
QList<QPair<QByteArray, JobReason>> everyReason()
{
    using ReasonKind = JobReason::Kind;
    QList<QPair<QByteArray, JobReason>> reasons;
    // Fills the arguments for all kinds at once, so that whichever of them a kind puts in its
    // sentence is there. The variants below then clear or replace single ones to reach the other
    // wordings.
    const auto reason = [](ReasonKind kind) {
        JobReason made;
        made.kind = kind;
        made.fields = QStringList{QStringLiteral("gain"), QStringLiteral("classicKey")};
        made.path = QStringLiteral("/dev/ttyACM0");
        made.detail = QStringLiteral("dialout");
        made.number = 40;
        made.limit = 32;
        // One mismatch with both values and one with neither, whose flag is set, so a sentence
        // listing mismatches has to deal with both forms.
        made.mismatches << VerifyMismatch{QStringLiteral("gain"), QStringLiteral("40"),
                                          QStringLiteral("30"), false}
                        << VerifyMismatch{QStringLiteral("classicKey"), QString(), QString(), true};
        return made;
    };
    // As with the events, Engine must stay the first kind and Interrupted the last. The Engine
    // reason made here keeps its default event; reasons with a chosen event follow at the end.
    for (int kind = int(ReasonKind::Engine); kind <= int(ReasonKind::Interrupted); ++kind)
        reasons.append({"kind " + QByteArray::number(kind), reason(ReasonKind(kind))});
    // Each variant starts from a fresh reason(), so what one clears or sets does not leak into the
    // next. Here the detail is emptied and no process is named; the next variant has its detail
    // back and names a process.
    JobReason variant = reason(ReasonKind::OpenPortLocked);
    variant.detail.clear();
    reasons.append({"lock file alone", variant});
    variant = reason(ReasonKind::OpenPortLocked);
    variant.processName = QStringLiteral("minicom");
    reasons.append({"lock file of a named process", variant});
    // The detail is text even when it holds a number; "1" is set apart because one second may need
    // other words than several.
    variant = reason(ReasonKind::Deadline);
    variant.detail = QStringLiteral("1");
    reasons.append({"a second's deadline", variant});
    variant = reason(ReasonKind::UnknownFirmware);
    variant.detail.clear();
    reasons.append({"no firmware version", variant});
    variant = reason(ReasonKind::BackupDirectory);
    variant.detail.clear();
    reasons.append({"backup directory not made", variant});
    variant = reason(ReasonKind::Interrupted);
    variant.nothingWritten = true;
    reasons.append({"interrupted, nothing written", variant});
    // One event that loses the link and one that is a warning, each with both flags and a restore
    // command set, so that the additions to the engine's words are asked for together.
    for (const Kind kind : {Kind::CommunicationError, Kind::InvalidKeyData}) {
        variant = reason(ReasonKind::Engine);
        variant.event = EngineEvent::of(kind);
        variant.notVerified = true;
        variant.partlyWritten = true;
        variant.restoreCommand = QStringLiteral("tavrixctl --serial A1 apply /b.json");
        reasons.append(
            {"engine, unverified, partly written " + QByteArray::number(int(kind)), variant});
    }
    return reasons;
}
} // namespace

class TestEventText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersEveryOutcome_data();
    void rendersEveryOutcome();
    void catalogueSaysEveryEvent_data();
    void catalogueSaysEveryEvent();
    void catalogueSaysEveryReason_data();
    void catalogueSaysEveryReason();

private:
    // Loaded once and shared by all rows. It is installed only around the calls that should see
    // Russian, so outside them the words come out in English.
    QTranslator russian;
};

void TestEventText::initTestCase()
{
    // Loads the translation from the program's Qt resources. If it fails, Qt Test runs none of the
    // test functions, so no row is compared against a missing translation.
    QVERIFY(russian.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
}

void TestEventText::rendersEveryOutcome_data()
{
    // A row holds the event, then what each face must make of it. Status and LinkLost rows have
    // empty titles, and the tavrixctl sentence is then the window's English text alone; a
    // warning's sentence is the title, a colon and a blank, then the text.
    QTest::addColumn<EngineEvent>("event");
    QTest::addColumn<EngineEvent::Face>("face");
    QTest::addColumn<int>("timeoutMs");
    // The window: warning title and text, in English and in Russian.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("titleRu");
    QTest::addColumn<QString>("textRu");
    // tavrixctl.
    QTest::addColumn<QString>("sentence");

    const auto status = EngineEvent::Face::Status;
    const auto warning = EngineEvent::Face::Warning;
    const auto lost = EngineEvent::Face::LinkLost;
    // Shared by the rows for the three keys, the format line and the unnamed setting, which differ
    // only in their title.
    const QString lineBreak =
        QStringLiteral("The setting contains a line break and cannot be sent to the device.");
    const QString lineBreakRu =
        QStringLiteral("Параметр содержит перевод строки и не может быть передан устройству.");

    QTest::newRow("config read") << EngineEvent::of(Kind::ConfigRead) << status << 0 << QString()
                                 << "Config read" << QString() << "Конфигурация прочитана"
                                 << "Config read";
    QTest::newRow("configuration written")
        << EngineEvent::saveOutcome(0) << status << 0 << QString()
        << "Configuration has been written" << QString() << "Конфигурация записана"
        << "Configuration has been written";
    // 4000000000 lies above 2147483647, the largest signed 32-bit value. Held in a signed int
    // anywhere on its way it would come out as -294967296, so the row shows that the status stays
    // unsigned.
    QTest::newRow("config write error")
        << EngineEvent::saveOutcome(4000000000u) << status << 0 << QString()
        << "Config write error 4000000000" << QString() << "Ошибка записи конфигурации 4000000000"
        << "Config write error 4000000000";
    // The one outcome here with a timeout; all the other rows expect 0.
    QTest::newRow("scanned") << EngineEvent::scanned(QStringLiteral("04A1B2C3")) << status << 2000
                             << QString() << "Scanned: 04A1B2C3" << QString() << "Считано: 04A1B2C3"
                             << "Scanned: 04A1B2C3";
    QTest::newRow("invalid key data")
        << EngineEvent::of(Kind::InvalidKeyData) << warning << 0 << "Mifare Classic Key"
        << "The data reported by the device is invalid"
        << "Ключ Mifare Classic"
        << "Устройство передало недопустимые данные"
        << "Mifare Classic Key: The data reported by the device is invalid";
    // The digit count goes into the expected text: ClassicKey with 12 gives "The key must consist
    // of 12 hexadecimal digits.", that is two digits for each of 6 bytes.
    const struct {
        Setting key;
        const char *title;
        const char *titleRu;
        int digits;
    } keys[] = {
        {Setting::ClassicKey, "Mifare Classic Key", "Ключ Mifare Classic", 12},
        {Setting::UltralightKey, "Mifare Ultralight / NTAG Key", "Ключ Mifare Ultralight / NTAG",
         8},
        {Setting::PlusKey, "Mifare Plus Key", "Ключ Mifare Plus", 32},
    };
    // Each key gives two rows. The title is part of the row's name, which keeps the names
    // distinct.
    for (const auto &key : keys) {
        const QString text =
            QStringLiteral("The key must consist of %1 hexadecimal digits.").arg(key.digits);
        QTest::addRow("key not whole: %s", key.title)
            << EngineEvent::keyNotWhole(key.key) << warning << 0 << key.title << text
            << QString::fromUtf8(key.titleRu)
            << QStringLiteral("Ключ должен состоять из шестнадцатеричных цифр (количество: %1).")
                   .arg(key.digits)
            << QString::fromUtf8(key.title) + QStringLiteral(": ") + text;
        QTest::addRow("line break: %s", key.title)
            << EngineEvent::lineBreak(key.key) << warning << 0 << key.title << lineBreak
            << QString::fromUtf8(key.titleRu) << lineBreakRu
            << QString::fromUtf8(key.title) + QStringLiteral(": ") + lineBreak;
    }
    QTest::newRow("format line too long")
        << EngineEvent::formatLineRefused(FormatLineProblem::TooLong, 58, QString()) << warning << 0
        << "Output Format"
        << "The format line is too long. Maximum allowed length is 58 characters."
        << "Формат вывода"
        << "Строка формата слишком длинная. Наибольшая допустимая длина (символов): 58."
        << "Output Format: The format line is too long. Maximum allowed length is 58 "
           "characters.";
    // Must read the same as the row for lineBreak(Setting::FormatLine) below: the two events are
    // made differently, but the user sees one message.
    QTest::newRow("format line with a line break")
        << EngineEvent::formatLineRefused(FormatLineProblem::LineBreak, 58, QString()) << warning
        << 0 << "Output Format" << lineBreak << "Формат вывода" << lineBreakRu
        << "Output Format: " + lineBreak;
    // Both characters lie outside Latin-1 and are repeated as they are, while control characters
    // in the next row appear as visible escapes.
    QTest::newRow("format line not Latin-1")
        << EngineEvent::formatLineRefused(FormatLineProblem::NotLatin1, 58, QStringLiteral("€Ж"))
        << warning << 0 << "Output Format"
        << "The format line contains characters that the device cannot store: €Ж"
        << "Формат вывода"
        << "Строка формата содержит символы, которые устройство не может сохранить: €Ж"
        << "Output Format: The format line contains characters that the device cannot store: €Ж";
    QTest::newRow("format line with control characters")
        << EngineEvent::formatLineRefused(FormatLineProblem::ControlCharacter, 58,
                                          QStringLiteral("\\x09"))
        << warning << 0 << "Output Format"
        << "The format line contains control characters that the device cannot store: \\x09"
        << "Формат вывода"
        << "Строка формата содержит управляющие символы, которые устройство не может сохранить: "
           "\\x09"
        << "Output Format: The format line contains control characters that the device cannot "
           "store: \\x09";
    QTest::newRow("line break: format line")
        << EngineEvent::lineBreak(Setting::FormatLine) << warning << 0 << "Output Format"
        << lineBreak << "Формат вывода" << lineBreakRu << "Output Format: " + lineBreak;
    // With no setting to name, the title falls back to the program's own, which is translated too.
    QTest::newRow("line break: unnamed")
        << EngineEvent::lineBreakUnnamed() << warning << 0 << "TAVRIX Config" << lineBreak
        << "Настройка TAVRIX" << lineBreakRu << "TAVRIX Config: " + lineBreak;
    QTest::newRow("communication error")
        << linkEvent(Kind::CommunicationError) << lost << 0 << QString()
        << "Device communication error" << QString() << "Ошибка связи с устройством"
        << "Device communication error";
    QTest::newRow("not responding")
        << linkEvent(Kind::NotResponding) << lost << 0 << QString()
        << "The device is not responding" << QString() << "Устройство не отвечает"
        << "The device is not responding";
    QTest::newRow("disconnected") << linkEvent(Kind::Disconnected) << lost << 0 << QString()
                                  << "The device has been disconnected" << QString()
                                  << "Устройство отключено"
                                  << "The device has been disconnected";
}

void TestEventText::rendersEveryOutcome()
{
    QFETCH(EngineEvent, event);
    QFETCH(EngineEvent::Face, face);
    QFETCH(int, timeoutMs);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, titleRu);
    QFETCH(QString, textRu);
    QFETCH(QString, sentence);

    QCOMPARE(event.face(), face);
    QCOMPARE(event.statusTimeoutMs(), timeoutMs);
    QCOMPARE(eventSentence(event), sentence);

    // No translator is installed at this point, so the window's words are the English source
    // texts.
    const WindowEventText english = windowEventText(event);
    QCOMPARE(english.title, title);
    QCOMPARE(english.text, text);

    // The translator is removed before anything is compared. A failing QCOMPARE returns from the
    // function at once, and Russian left installed would then spoil the English checks of the rows
    // after it.
    QVERIFY(QCoreApplication::installTranslator(&russian));
    const WindowEventText translated = windowEventText(event);
    QCoreApplication::removeTranslator(&russian);
    QCOMPARE(translated.title, titleRu);
    QCOMPARE(translated.text, textRu);
    // tavrixctl speaks English whatever translators are installed.
    QVERIFY(QCoreApplication::installTranslator(&russian));
    // Kept in a variable rather than compared on the spot, so that the translator is gone before a
    // comparison can return early.
    const QString ctlSentence = eventSentence(event);
    QCoreApplication::removeTranslator(&russian);
    QCOMPARE(ctlSentence, sentence);
}

void TestEventText::catalogueSaysEveryEvent_data()
{
    QTest::addColumn<EngineEvent>("event");
    const auto events = everyEvent();
    for (const auto &event : events)
        QTest::newRow(event.first.constData()) << event.second;
}

// Each event has words in English and in Russian, every sentence of them
// translated; a warning has a title, the other faces none.
void TestEventText::catalogueSaysEveryEvent()
{
    QFETCH(EngineEvent, event);
    const EventWords english = eventWords(event, Wording::English);
    QVERIFY(!english.text.isEmpty());
    // Compares two booleans: the title is empty exactly when the face is not Warning.
    QCOMPARE(english.title.isEmpty(), event.face() != EngineEvent::Face::Warning);
    // With no translator installed, the translated wording has to fall back to the same English
    // text.
    QCOMPARE(eventWords(event, Wording::Translated).text, english.text);

    // Stands in for the plain Russian translator: it gives the same answers and also collects the
    // sentences that have none.
    RecordingTranslator recording(&russian);
    QVERIFY(QCoreApplication::installTranslator(&recording));
    const EventWords translated = eventWords(event, Wording::Translated);
    // Asked for while Russian is still installed, for the comparison at the end.
    const EventWords untranslated = eventWords(event, Wording::English);
    QCoreApplication::removeTranslator(&recording);
    QVERIFY2(recording.missing.isEmpty(), qPrintable(recording.missing.join(QLatin1String(", "))));
    // Catches what the list of missing texts cannot: a sentence that never went through a
    // translator, or a translation that merely repeats the English.
    QVERIFY(translated.text != english.text);
    QCOMPARE(translated.title.isEmpty(), english.title.isEmpty());
    // English stays English whatever translators are installed.
    QCOMPARE(untranslated.title, english.title);
    QCOMPARE(untranslated.text, english.text);
}

void TestEventText::catalogueSaysEveryReason_data()
{
    QTest::addColumn<JobReason>("reason");
    QTest::addColumn<ReasonFace>("face");
    const auto reasons = everyReason();
    // Two rows for each reason, one per face, since the wording may differ between tavrixctl and
    // the station window.
    for (const auto &reason : reasons) {
        QTest::addRow("%s, tavrixctl", reason.first.constData())
            << reason.second << ReasonFace::CommandLine;
        QTest::addRow("%s, station window", reason.first.constData())
            << reason.second << ReasonFace::StationWindow;
    }
}

void TestEventText::catalogueSaysEveryReason()
{
    QFETCH(JobReason, reason);
    QFETCH(ReasonFace, face);
    const QString english = reasonWords(reason, face, Wording::English);
    QVERIFY(!english.isEmpty());
    QCOMPARE(reasonWords(reason, face, Wording::Translated), english);
    // The window names no tavrixctl option.
    if (face == ReasonFace::StationWindow) {
        // Such options can only be typed on a command line, so advice naming them would be of no
        // use in the window.
        for (const char *option : {"--skip-unsupported", "--no-backup"})
            QVERIFY2(!english.contains(QLatin1String(option)), qPrintable(english));
    }

    RecordingTranslator recording(&russian);
    QVERIFY(QCoreApplication::installTranslator(&recording));
    const QString translated = reasonWords(reason, face, Wording::Translated);
    const QString untranslated = reasonWords(reason, face, Wording::English);
    QCoreApplication::removeTranslator(&recording);
    QCOMPARE(untranslated, english);
    // A settings file's own words are given as they are.
    if (reason.kind == JobReason::Kind::DocumentRefused) {
        // The words must come through unchanged even under Russian, so the checks below, which
        // demand a translation, would fail for this kind and are left out by the return.
        QCOMPARE(translated, english);
        return;
    }
    QVERIFY2(recording.missing.isEmpty(), qPrintable(recording.missing.join(QLatin1String(", "))));
    // As for events, words equal to the English mean that some text bypassed the translation, even
    // when nothing was noted as missing.
    QVERIFY2(translated != english, qPrintable(translated));
}

QTEST_GUILESS_MAIN(TestEventText)
#include "tst_eventtext.moc"
