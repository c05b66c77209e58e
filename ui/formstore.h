#pragma once

#include "protocol/settingsstore.h"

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

private:
    Ui::TAVRIXConfig *ui;
};
