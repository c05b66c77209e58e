#pragma once

#include "core/settingsstore.h"
#include "core/writerule.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVersionNumber>

#include <optional>
#include <vector>

class QWidget;

namespace Ui
{
class TAVRIXConfig;
}

// The main window's form as the reader engine's settings store: every setting
// is its widget, read when a command is built and set when a reply arrives.
class FormSettingsStore : public SettingsStore
{
public:
    // How a setting's widget holds its value.
    enum class ControlKind {
        CheckBox,   // checked: on
        ComboIndex, // a flag: index 0 is on; a number: the index
        RadioPair,  // the first button checked: on, the second: off
        SpinBox,
        HexKeyEdit,
        LineEdit,
    };
    // A setting's place on the form.
    struct Binding {
        Binding(Setting setting, ControlKind kind, QWidget *input, QWidget *control,
                QWidget *second = nullptr, bool initiallyEnabled = true)
            : setting(setting), kind(kind), input(input), control(control), second(second),
              initiallyEnabled(initiallyEnabled)
        {
        }
        Setting setting;
        ControlKind kind;
        QWidget *input;   // the widget holding the value (a radio pair's first button)
        QWidget *control; // what is enabled and disabled: the input or a box around it
        QWidget *second;  // a radio pair's second button
        bool initiallyEnabled;
    };

    explicit FormSettingsStore(Ui::TAVRIXConfig *ui) : ui(ui) {}
    // Finds the widgets; call once the form is set up.
    void bind();

    bool flag(Setting setting) const override;
    void setFlag(Setting setting, bool on) override;
    int number(Setting setting) const override;
    void setNumber(Setting setting, int value) override;
    QString text(Setting setting) const override;
    void setText(Setting setting, const QString &text) override;
    // What a reply showed the reader to have or to lack.
    void setAvailable(Setting setting, bool available) override;

    // What a reader of this version has over this connection, as the window
    // knows it when the version arrives: a control is enabled when a Write
    // can send every setting it edits (writableSettings()), disabled when it
    // cannot; the keys' page is disabled when the reader has none of its
    // settings. A new version starts over from these: earlier replies' marks
    // and reasons no longer count.
    void setReaderVersion(const QVersionNumber &version, ReaderTransport transport);

    // The control of a setting that a Write would not send is disabled, with
    // a tool tip saying why; the control of a setting it sends (an empty
    // reason) is enabled.
    // Settings that share a control (the Classic key and its type, the
    // legacy output options) are limited together: the first reason wins.
    void limitUnsent(const QString (&reasons)[settingCount]);

    const Binding &binding(Setting setting) const { return bindings.at(int(setting)); }
    // The control that edits a setting.
    QWidget *control(Setting setting) const { return binding(setting).control; }
    // The setting's name as the form shows it ("Gain", "Mifare Plus Key"),
    // in the window's language, without mnemonic or colon.
    QString label(Setting setting) const;

    // The settings on a page whose controls limitUnsent() has disabled, each
    // with its reason ("Interface: This setting can be changed ...") or by
    // its label alone, or an empty string.
    QString unsentOn(const QWidget *page, bool withReasons) const;

private:
    // What decides whether a control (or the keys' page) is enabled.
    struct ControlState {
        bool initial = true;
        std::optional<bool> rule;   // the reader's version
        std::optional<bool> mark;   // the engine, from a reply
        std::optional<QString> why; // limitUnsent: empty when the Write sends it
        QString ownToolTip;         // the tool tip the control has of its own
    };
    // The one place that enables a control and says why it is off: the
    // reasons of the last limitUnsent() decide, failing them the engine's
    // last mark, failing that the version's rule, else the initial state.
    void applyState(QWidget *widget);
    void describe(QWidget *widget, const QString &reason);

    Ui::TAVRIXConfig *ui;
    std::vector<Binding> bindings;
    QHash<QWidget *, ControlState> states;
    // Widgets whose accessible description says why their control is off.
    QSet<QWidget *> describedHere;
};
