// The engine's outcomes as values, and the words each face gives them: the
// window in English and Russian, tavrixctl in English, and the engine's own
// rendering for its trace and text signals.
#include "engine/engineevent.h"
#include "station/eventsentence.h"
#include "ui/eventtext.h"

#include <QTranslator>
#include <QtTest>

Q_DECLARE_METATYPE(EngineEvent::Face)

namespace
{
using Kind = EngineEvent::Kind;

EngineEvent linkEvent(Kind kind)
{
    return EngineEvent::of(kind);
}
} // namespace

class TestEventText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersEveryOutcome_data();
    void rendersEveryOutcome();

private:
    QTranslator russian;
};

void TestEventText::initTestCase()
{
    QVERIFY(russian.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
}

void TestEventText::rendersEveryOutcome_data()
{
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
    QTest::newRow("config write error")
        << EngineEvent::saveOutcome(4000000000u) << status << 0 << QString()
        << "Config write error 4000000000" << QString() << "Ошибка записи конфигурации 4000000000"
        << "Config write error 4000000000";
    QTest::newRow("scanned") << EngineEvent::scanned(QStringLiteral("04A1B2C3")) << status << 2000
                             << QString() << "Scanned: 04A1B2C3" << QString() << "Считано: 04A1B2C3"
                             << "Scanned: 04A1B2C3";
    QTest::newRow("invalid key data")
        << EngineEvent::of(Kind::InvalidKeyData) << warning << 0 << "Mifare Classic Key"
        << "The data reported by the device is invalid"
        << "Ключ Mifare Classic"
        << "Устройство передало недопустимые данные"
        << "Mifare Classic Key: The data reported by the device is invalid";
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
    QTest::newRow("format line with a line break")
        << EngineEvent::formatLineRefused(FormatLineProblem::LineBreak, 58, QString()) << warning
        << 0 << "Output Format" << lineBreak << "Формат вывода" << lineBreakRu
        << "Output Format: " + lineBreak;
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

    const WindowEventText english = windowEventText(event);
    QCOMPARE(english.title, title);
    QCOMPARE(english.text, text);
    // The engine's own words, for its trace and text signals, are the same.
    QCOMPARE(event.title(), title);
    QCOMPARE(event.message(), text);

    QVERIFY(QCoreApplication::installTranslator(&russian));
    const WindowEventText translated = windowEventText(event);
    const QString engineTitle = event.title();
    const QString engineText = event.message();
    QCoreApplication::removeTranslator(&russian);
    QCOMPARE(translated.title, titleRu);
    QCOMPARE(translated.text, textRu);
    QCOMPARE(engineTitle, titleRu);
    QCOMPARE(engineText, textRu);
    // tavrixctl speaks English whatever translators are installed.
    QVERIFY(QCoreApplication::installTranslator(&russian));
    const QString ctlSentence = eventSentence(event);
    QCoreApplication::removeTranslator(&russian);
    QCOMPARE(ctlSentence, sentence);
}

QTEST_GUILESS_MAIN(TestEventText)
#include "tst_eventtext.moc"
