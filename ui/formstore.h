#pragma once

#include "core/settingsstore.h"

#include <QHash>
#include <QSet>
#include <QString>

class QWidget;

// Why a Write over this connection leaves a setting as the reader has it, in
// the window's language.
QString unsentReasonText(UnsentReason reason, ReaderTransport transport, bool classicKeyB);

namespace Ui
{
class TAVRIXConfig;
}

// The main window's form as the reader engine's settings store: every setting
// is its widget, read when a command is built and set when a reply arrives.
class FormSettingsStore : public SettingsStore
{
public:
    explicit FormSettingsStore(Ui::TAVRIXConfig *ui) : ui(ui) {}

    bool flag(Setting setting) const override;
    void setFlag(Setting setting, bool on) override;
    int number(Setting setting) const override;
    void setNumber(Setting setting, int value) override;
    QString text(Setting setting) const override;
    void setText(Setting setting, const QString &text) override;
    void setAvailable(Setting setting, bool available) override;

    // The control of a setting that a Write would not send is disabled, with
    // a tool tip saying why; the control of a setting it sends (an empty
    // reason) is enabled.
    // Settings that share a control (the Classic key and its type, the
    // legacy output options) are limited together: the first reason wins.
    void limitUnsent(const QString (&reasons)[settingCount]);

    // The control that edits a setting.
    QWidget *control(Setting setting) const;
    // The setting's name as the form shows it ("Gain", "Mifare Plus Key"),
    // in the window's language, without mnemonic or colon.
    QString label(Setting setting) const;

    // The settings on a page whose controls limitUnsent() has disabled, each
    // with its reason ("Interface: This setting can be changed ...") or by
    // its label alone, or an empty string.
    QString unsentOn(const QWidget *page, bool withReasons) const;

private:
    void describe(QWidget *widget, const QString &reason);

    Ui::TAVRIXConfig *ui;
    // Controls disabled by limitUnsent, with the tool tip each had before.
    QHash<QWidget *, QString> limited;
    // Widgets whose accessible description says why their control is off.
    QSet<QWidget *> describedHere;
};
