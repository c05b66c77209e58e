// Every row of the table of settings reaches every place a setting goes: its
// file name, its control and label on the form, the settings file and a
// simulated reader over each connection that sends and reads it. A setting
// forgotten in one of them fails here by name.

#include "core/fieldvalues.h"
#include "core/settingsfile.h"
#include "core/settingtable.h"
#include "fixtures/enginebench.h"
#include "ui/formstore.h"
#include "ui/qhexlineedit.h"
#include "ui/tavrixconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest>

Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(FileField)
Q_DECLARE_METATYPE(ReaderTransport)

namespace
{
// A value of the setting that no new form or reader has, from its kind.
void setOtherValue(ReaderConfig *config, Setting setting)
{
    const SettingRow &row = settingRow(setting);
    const QString digits = QStringLiteral("0123456789ABCDEFFEDCBA98765432100123456789ABCDEF");
    switch (row.type) {
    case SettingType::Flag:
    case SettingType::FlagChoice:
        config->*row.flag = !(config->*row.flag);
        break;
    case SettingType::Number:
    case SettingType::IndexChoice:
        // Within the range, away from its ends and from the default.
        config->*row.number = row.minimum + (row.maximum - row.minimum + 1) / 2;
        if (config->*row.number == ReaderConfig().*row.number)
            config->*row.number = row.maximum;
        break;
    case SettingType::Key:
        config->*row.text = digits.left(row.maximum);
        break;
    case SettingType::Line:
        config->*row.text = QStringLiteral("T%1").arg(int(setting));
        break;
    }
}

ReaderConfig otherValue(Setting setting)
{
    ReaderConfig config;
    setOtherValue(&config, setting);
    return config;
}

QString settingName(Setting setting)
{
    return QLatin1String(settingRow(setting).spelling.name);
}

// Reader versions of every kind: legacy output options, the keys, both kinds
// of interface, with and without LED.
const char *const versions[] = {"1.0F", "1.1F", "1.5F", "1.6F", "2.8n", "2.8e", "2.8m",
                                "2.9n", "2.9e", "2.9m", "3.0e", "3.1e", "3.1m"};

// The first version on which a Write over the connection sends the setting
// and a Read reports it back, or an empty text.
QString versionWith(Setting setting, ReaderTransport transport)
{
    const bool keyB = otherValue(setting).classicKeyB;
    for (const char *text : versions) {
        QVersionNumber version;
        QString versionText;
        if (!parseAtVersionLine(QLatin1String(text), &version, &versionText))
            continue;
        const SettingMask both =
            sentSettings(version, transport, keyB) & availableSettings(version, transport);
        if (both & settingBit(setting))
            return QLatin1String(text);
    }
    return QString();
}

QString transportName(ReaderTransport transport)
{
    return transport == ReaderTransport::Hid ? QStringLiteral("hid") : QStringLiteral("cdc");
}
} // namespace

class TestSettingTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyRowIsComplete_data();
    void everyRowIsComplete();
    void controlFitsRow_data();
    void controlFitsRow();
    void formStoreKeepsEveryValue_data();
    void formStoreKeepsEveryValue();
    void settingsFileKeepsEveryField_data();
    void settingsFileKeepsEveryField();
    void everySettingReachesAReader();
    void readerKeepsEverySetting_data();
    void readerKeepsEverySetting();
    void toolListsEveryField_data();
    void toolListsEveryField();
};

void TestSettingTable::initTestCase()
{
    qRegisterMetaType<ReaderSession::Outcome>();
}

void TestSettingTable::everyRowIsComplete_data()
{
    QTest::addColumn<Setting>("setting");
    for (int i = 0; i < settingCount; ++i)
        QTest::newRow(qPrintable(settingName(Setting(i)))) << Setting(i);
}

// A file name, a control on the form with a label it shows, and the label the
// form gives the setting.
void TestSettingTable::everyRowIsComplete()
{
    QFETCH(Setting, setting);
    TAVRIXConfig window;
    const FormSettingsStore *form = window.formStore();
    const SettingRow &row = settingRow(setting);

    FileField field;
    QVERIFY(fileFieldFromName(settingName(setting), &field));
    QCOMPARE(fileFieldSetting(field), setting);

    const FormSettingsStore::Binding &binding = form->binding(setting);
    QCOMPARE(binding.setting, setting);
    QVERIFY(binding.input);
    QVERIFY(binding.control);
    QVERIFY(binding.control == binding.input || binding.control->isAncestorOf(binding.input));
    QCOMPARE(form->control(setting), binding.control);

    const QString label = form->label(setting);
    QVERIFY(!label.isEmpty());
    QVERIFY(!label.contains(QLatin1Char('&')));
    // The form shows the same words: on the control or inside it (a box's
    // title, a button's text), or on the label that leads to its input.
    const QString shown = QCoreApplication::translate("TAVRIXConfig", row.label);
    QWidgetList candidates = binding.control->findChildren<QWidget *>();
    candidates << binding.control;
    const auto labels = window.findChildren<QLabel *>();
    for (QLabel *text : labels) {
        if (text->buddy() == binding.input)
            candidates << text;
    }
    bool found = false;
    for (QWidget *widget : qAsConst(candidates)) {
        for (const char *property : {"text", "title"})
            found = found || widget->property(property).toString() == shown;
    }
    QVERIFY2(found, qPrintable(shown));
}

void TestSettingTable::controlFitsRow_data()
{
    everyRowIsComplete_data();
}

// The control holds what the row allows: a check box or two choices for a
// flag, a spin box with the row's range, two entries to choose from, a key
// editor of the key's digits.
void TestSettingTable::controlFitsRow()
{
    QFETCH(Setting, setting);
    TAVRIXConfig window;
    const FormSettingsStore::Binding &binding = window.formStore()->binding(setting);
    const SettingRow &row = settingRow(setting);
    using Kind = FormSettingsStore::ControlKind;
    switch (row.type) {
    case SettingType::Flag:
        QCOMPARE(binding.kind, Kind::CheckBox);
        QVERIFY(qobject_cast<QCheckBox *>(binding.input));
        break;
    case SettingType::FlagChoice:
    case SettingType::IndexChoice:
        if (binding.kind == Kind::RadioPair) {
            QCOMPARE(row.type, SettingType::FlagChoice);
            QVERIFY(qobject_cast<QRadioButton *>(binding.input));
            QVERIFY(qobject_cast<QRadioButton *>(binding.second));
        } else {
            QCOMPARE(binding.kind, Kind::ComboIndex);
            auto *combo = qobject_cast<QComboBox *>(binding.input);
            QVERIFY(combo);
            QCOMPARE(combo->count(), 2);
        }
        break;
    case SettingType::Number: {
        QCOMPARE(binding.kind, Kind::SpinBox);
        auto *spin = qobject_cast<QSpinBox *>(binding.input);
        QVERIFY(spin);
        QCOMPARE(spin->minimum(), row.minimum);
        QCOMPARE(spin->maximum(), row.maximum);
        break;
    }
    case SettingType::Key: {
        QCOMPARE(binding.kind, Kind::HexKeyEdit);
        auto *edit = qobject_cast<QHexLineEdit *>(binding.input);
        QVERIFY(edit);
        // A new editor holds a whole key of F digits.
        QCOMPARE(edit->text(), QString(row.maximum, QLatin1Char('F')));
        break;
    }
    case SettingType::Line:
        QCOMPARE(binding.kind, Kind::LineEdit);
        QVERIFY(qobject_cast<QLineEdit *>(binding.input));
        break;
    }
}

void TestSettingTable::formStoreKeepsEveryValue_data()
{
    everyRowIsComplete_data();
}

// A value set on the form reads back as it was set, and changes nothing else.
void TestSettingTable::formStoreKeepsEveryValue()
{
    QFETCH(Setting, setting);
    TAVRIXConfig window;
    FormSettingsStore *form = window.formStore();
    const ReaderConfig before = configFromStore(*form);
    ReaderConfig wanted = before;
    setOtherValue(&wanted, setting);
    QVERIFY(!wanted.sameSettings(before, settingBit(setting)));

    ReaderConfigStore source(&wanted);
    switch (settingKind(setting)) {
    case SettingKind::Flag:
        form->setFlag(setting, source.flag(setting));
        break;
    case SettingKind::Number:
        form->setNumber(setting, source.number(setting));
        break;
    case SettingKind::Text:
        form->setText(setting, source.text(setting));
        break;
    }
    const ReaderConfig after = configFromStore(*form);
    QVERIFY(after.sameSettings(wanted, ~SettingMask(0)));
}

void TestSettingTable::settingsFileKeepsEveryField_data()
{
    QTest::addColumn<FileField>("field");
    for (int i = 0; i < fileFieldCount; ++i)
        QTest::newRow(qPrintable(fileFieldName(FileField(i)))) << FileField(i);
}

// Written alone and read back, a field keeps its value.
void TestSettingTable::settingsFileKeepsEveryField()
{
    QFETCH(FileField, field);
    const Setting setting = fileFieldSetting(field);
    SettingsDocument document;
    document.values = otherValue(setting);
    document.fields = fileFieldBit(field);
    const QByteArray bytes = writeSettingsDocument(document);
    QVERIFY(bytes.contains(QByteArray("\"") + fileFieldSpelling(field).name + "\": "));

    SettingsDocument read;
    QString error;
    QVERIFY2(readSettingsDocument(bytes, &read, &error), qPrintable(error));
    QCOMPARE(read.fields, document.fields);
    QVERIFY(read.values.sameSettings(document.values, settingBit(setting)));
    QVERIFY(!read.values.sameSettings(ReaderConfig(), settingBit(setting)));
}

// Each setting goes to a reader and back over at least one connection.
void TestSettingTable::everySettingReachesAReader()
{
    for (int i = 0; i < settingCount; ++i) {
        const auto setting = Setting(i);
        QVERIFY2(!versionWith(setting, ReaderTransport::Hid).isEmpty() ||
                     !versionWith(setting, ReaderTransport::CdcAt).isEmpty(),
                 qPrintable(settingName(setting)));
    }
}

void TestSettingTable::readerKeepsEverySetting_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<QString>("version");
    for (int i = 0; i < settingCount; ++i) {
        for (const ReaderTransport transport : {ReaderTransport::Hid, ReaderTransport::CdcAt}) {
            // A connection that does not both send and read the setting is
            // left out by the rules of availableSettings and sentSettings.
            const QString version = versionWith(Setting(i), transport);
            if (version.isEmpty())
                continue;
            QTest::addRow("%s %s %s", qPrintable(settingName(Setting(i))),
                          qPrintable(transportName(transport)), qPrintable(version))
                << Setting(i) << transport << version;
        }
    }
}

// Written to a simulated reader and read again into a new config, the
// setting comes back with the value written.
void TestSettingTable::readerKeepsEverySetting()
{
    QFETCH(Setting, setting);
    QFETCH(ReaderTransport, transport);
    QFETCH(QString, version);
    EngineBench bench(transport, version);
    QVERIFY(bench.open());

    const auto run = [&bench](bool write) {
        bench.finished.clear();
        return bench.start(write) ? bench.waitForEnd() : QStringLiteral("not started");
    };
    QCOMPARE(run(false), QStringLiteral("ReadDone"));
    const ReaderConfig reader = bench.config;
    setOtherValue(&bench.config, setting);
    QVERIFY(!bench.config.sameSettings(reader, settingBit(setting)));
    const ReaderConfig written = bench.config;
    QCOMPARE(run(true), QStringLiteral("WriteDone"));

    bench.config = ReaderConfig();
    QCOMPARE(run(false), QStringLiteral("ReadDone"));
    QVERIFY2(bench.config.sameSettings(written, settingBit(setting)),
             qPrintable(fieldValues(bench.config, ~FileFieldMask(0), true)
                            .value(settingName(setting))
                            .toVariant()
                            .toString()));
}

void TestSettingTable::toolListsEveryField_data()
{
    settingsFileKeepsEveryField_data();
}

// tavrixctl's help, its bash completion, its manual page and the settings
// file's description name every field: none of them fails to compile when a
// field is forgotten.
void TestSettingTable::toolListsEveryField()
{
    QFETCH(FileField, field);
    const QString name = fileFieldName(field);
    const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(name));
    QVERIFY(fieldHelpText().contains(word));
    for (const char *path : {"../packaging/tavrixctl.bash-completion", "../packaging/tavrixctl.1",
                             "../docs/settings-file.md"}) {
        QFile file(QFINDTESTDATA(QLatin1String(path)));
        QVERIFY2(file.open(QIODevice::ReadOnly), path);
        QVERIFY2(QString::fromUtf8(file.readAll()).contains(word), path);
    }
}

QTEST_MAIN(TestSettingTable)
#include "tst_settingtable.moc"
