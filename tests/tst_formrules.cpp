// Which controls the form enables follows the same capability function as
// the plans: for every firmware version the capability table knows (a digit,
// a full stop, a digit and the model letter F, m, n or e), over each
// connection, the controls enabled when the version arrives, those enabled
// once the window knows what a Write sends, the settings of the HID and
// CDC-AT plans and availableSettings() agree.
#include "core/firmwareversion.h"
#include "core/readerconfig.h"
#include "core/settingtable.h"
#include "core/writerule.h"
#include "fixtures/planmasks.h"
#include "fixtures/windowrig.h"
#include "protocol/atprotocol.h"
#include "protocol/hidplan.h"
#include "sim/simulatedhidreader.h"
#include "ui/formstore.h"
#include "ui/tavrixconfig.h"

#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(ReaderTransport)

namespace
{
// Every version text the capability table knows.
QStringList knownVersionTexts()
{
    QStringList texts;
    for (int major = 0; major <= 9; ++major) {
        for (int minor = 0; minor <= 9; ++minor) {
            for (const char letter : {'F', 'm', 'n', 'e'})
                texts << QStringLiteral("%1.%2%3").arg(major).arg(minor).arg(QLatin1Char(letter));
        }
    }
    return texts;
}

// The control's own state, whatever its page is.
bool ownEnabled(const QWidget *widget)
{
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

// The settings whose control's own state is not what the mask says, by name.
QString mismatches(const FormSettingsStore *form, SettingMask expected)
{
    QStringList out;
    for (int i = 0; i < settingCount; ++i) {
        const bool on = (expected & settingBit(Setting(i))) != 0;
        if (ownEnabled(form->control(Setting(i))) != on)
            out << QStringLiteral("%1 %2").arg(QLatin1String(settingRow(Setting(i)).spelling.name),
                                               QLatin1String(on ? "off" : "on"));
    }
    return out.join(QStringLiteral(", "));
}
} // namespace

class TestFormRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void formFollowsCapabilities_data();
    void formFollowsCapabilities();
    void windowPassesTheConnection_data();
    void windowPassesTheConnection();
    void focusComesBackAfterHidWrite_data();
    void focusComesBackAfterHidWrite();

private:
    std::unique_ptr<TAVRIXConfig> window;
};

void TestFormRules::initTestCase()
{
    // One window for the whole table: a new version starts its form over.
    window = std::make_unique<TAVRIXConfig>();
}

void TestFormRules::cleanupTestCase()
{
    window.reset();
}

void TestFormRules::formFollowsCapabilities_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<QString>("versionText");
    const QStringList texts = knownVersionTexts();
    for (const QString &text : texts) {
        QTest::addRow("HID %s", qPrintable(text)) << ReaderTransport::Hid << text;
        QTest::addRow("CDC-AT %s", qPrintable(text)) << ReaderTransport::CdcAt << text;
    }
}

void TestFormRules::formFollowsCapabilities()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(QString, versionText);
    const bool hid = transport == ReaderTransport::Hid;
    QVersionNumber version;
    QVERIFY(parseAtVersionLine(versionText, &version, nullptr));
    // Both connections see the same version in the text.
    QCOMPARE(parseHidVersion(versionText), version);

    const SettingMask available = availableSettings(version, transport);
    const SettingMask writable = writableSettings(version, transport);
    const SettingMask sentA = sentSettings(version, transport, false);
    const SettingMask sentB = sentSettings(version, transport, true);
    // What a Read fills in a Write can send; with one key type or the other
    // a Write sends everything it can.
    QCOMPARE(available & ~writable, SettingMask(0));
    QCOMPARE(sentA | sentB, writable);

    // The plans carry what the capability function says.
    if (hid) {
        QCOMPARE(settingsOf(hidReadPlan(version)), available);
        QCOMPARE(settingsOf(hidWritePlan(version, false)), sentA);
        QCOMPARE(settingsOf(hidWritePlan(version, true)), sentB);
    } else {
        // The legacy firmware takes "+F=" and answers "+F?" but uses no
        // format line: the Write sends back what the Read got.
        const SettingMask unused = usesLegacyFormat(version) ? settingBit(Setting::FormatLine) : 0;
        QCOMPARE(settingsOf(atWritePlan(version, ReaderConfig())) & ~unused, sentA);
        QCOMPARE(sentB, sentA);
        QCOMPARE(available, writable);
    }

    // When the version arrives: a control is enabled exactly when a Write
    // over this connection can send its setting.
    FormSettingsStore *form = window->formStore();
    QWidget *keysPage = window->findChild<QWidget *>(QStringLiteral("authTab"));
    QVERIFY(keysPage);
    form->setReaderVersion(version, transport);
    QVERIFY2(mismatches(form, writable).isEmpty(), qPrintable(mismatches(form, writable)));
    const bool hf = hasCapability(version, HF_Reader);
    QCOMPARE(ownEnabled(keysPage), hf);
    // The widgets the window refresh names, by the capability bits.
    QCOMPARE(ownEnabled(form->control(Setting::Led)), hasCapability(version, IND_Led));
    QCOMPARE(ownEnabled(form->control(Setting::Interface)),
             hasCapability(version, IF_Switch) || (!hid && hasCapability(version, IF_Combo)));
    QCOMPARE(ownEnabled(form->control(Setting::UltralightKey)),
             hf && hasCapability(version, MF_Ulev));
    QCOMPARE(ownEnabled(form->control(Setting::PlusKey)), hf && hasCapability(version, MF_Plus));

    // Once the window knows what a Write with each key type sends.
    for (const bool keyB : {false, true}) {
        const UnsentReasons why = unsentReasons(version, transport, keyB);
        QString reasons[settingCount];
        for (int i = 0; i < settingCount; ++i)
            reasons[i] = unsentReasonText(why.reason[i], transport, keyB);
        form->limitUnsent(reasons);
        const SettingMask sent = keyB ? sentB : sentA;
        QVERIFY2(mismatches(form, sent).isEmpty(),
                 qPrintable(QStringLiteral("key %1: %2")
                                .arg(QLatin1Char(keyB ? 'B' : 'A'))
                                .arg(mismatches(form, sent))));
        QCOMPARE(ownEnabled(keysPage), hf);
    }
}

void TestFormRules::windowPassesTheConnection_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<bool>("interfaceEnabled");
    // Over HID the combined interface's keyboard setting is neither read nor
    // written; the switchable interface is written.
    QTest::newRow("combined interface 2.9m") << "2.9m" << false;
    QTest::newRow("switchable interface 3.0e") << "3.0e" << true;
}

// Over HID, between the version reply and the end of the Read, the form
// holds what the version tells of this connection.
void TestFormRules::windowPassesTheConnection()
{
    QFETCH(QString, versionText);
    QFETCH(bool, interfaceEnabled);
    WindowRig rig(true, versionText);
    // Everything after the version waits, however slow the machine.
    const int nextCode = hasCapabilities(rig.hidReader->model().version(), HF_Reader | EM_Reader)
                             ? 0x43  // EmEnable
                             : 0x30; // Led
    rig.hidReader->holdRepliesFrom(nextCode);
    QVERIFY(rig.connect());
    QTRY_COMPARE(rig.window->firmwareVersionText(), versionText);
    QCOMPARE(ownEnabled(rig.w("ifaceCombo")), interfaceEnabled);
    rig.hidReader->holdReplies(false);
    QVERIFY(rig.waitFor(QStringLiteral("Config read")));
    QCOMPARE(ownEnabled(rig.w("ifaceCombo")), interfaceEnabled);
}

void TestFormRules::focusComesBackAfterHidWrite_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<bool>("keyB");
    QTest::addColumn<QString>("control");
    QTest::newRow("2.9m 13.56 MHz switch") << "2.9m" << false << "hfCheck";
    QTest::newRow("1.4n Ultralight key, key B") << "1.4n" << true << "ulevEdit";
}

// An HID Write starts with the version, which sets the form over again: a
// control the Write sends is enabled by the version as well, so the focus
// comes back to it when the form is unlocked.
void TestFormRules::focusComesBackAfterHidWrite()
{
    QFETCH(QString, versionText);
    QFETCH(bool, keyB);
    QFETCH(QString, control);
    WindowRig rig(true, versionText);
    rig.settings().classicKeyType = keyB ? 'B' : 'A';
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    QVERIFY(rig.connectAndRead());
    QWidget *edited = rig.w(qPrintable(control));
    QVERIFY(edited);
    QVERIFY(edited->isEnabled());
    auto *pages = rig.w<QTabWidget>("tabWidget");
    for (int i = 0; i < pages->count(); ++i) {
        if (pages->widget(i)->isAncestorOf(edited))
            pages->setCurrentIndex(i);
    }
    QVERIFY(edited->isVisible());
    edited->setFocus();
    QTRY_VERIFY(edited->hasFocus());

    QVERIFY(rig.run("actionWrite", QStringLiteral("Configuration has been written")));
    QVERIFY(edited->isEnabled());
    QTRY_VERIFY(edited->hasFocus());
}

QTEST_MAIN(TestFormRules)
#include "tst_formrules.moc"
