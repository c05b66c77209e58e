#pragma once

#include "core/readerconfig.h"
#include "core/settingtable.h"

// Where the reader engine takes each setting from when it builds a command,
// and puts each setting that a reply carries. The window's form is one store,
// a ReaderConfig (through ReaderConfigStore) the other.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    virtual bool flag(Setting setting) const = 0;
    virtual void setFlag(Setting setting, bool on) = 0;
    // Interface: the index of the chosen interface, -1 when there is none.
    virtual int number(Setting setting) const = 0;
    virtual void setNumber(Setting setting, int value) = 0;
    virtual QString text(Setting setting) const = 0;
    virtual void setText(Setting setting, const QString &text) = 0;
    // Whether the setting can be edited now: the engine marks what a reply
    // showed the reader to have or to lack. The form enables its widgets.
    virtual void setAvailable(Setting setting, bool available)
    {
        Q_UNUSED(setting)
        Q_UNUSED(available)
    }
};

// A store over a plain ReaderConfig, which the caller owns.
class ReaderConfigStore : public SettingsStore
{
public:
    explicit ReaderConfigStore(ReaderConfig *config) : config(config) {}

    bool flag(Setting setting) const override { return config->flag(setting); }
    void setFlag(Setting setting, bool on) override { config->setFlag(setting, on); }
    int number(Setting setting) const override { return config->number(setting); }
    void setNumber(Setting setting, int value) override { config->setNumber(setting, value); }
    QString text(Setting setting) const override { return config->text(setting); }
    void setText(Setting setting, const QString &text) override { config->setText(setting, text); }

private:
    ReaderConfig *config;
};

// Every setting of a store, as a plain value (numbers clamped to their range).
inline ReaderConfig configFromStore(const SettingsStore &store)
{
    ReaderConfig config;
    for (const SettingRow &row : settingRows) {
        if (row.flag)
            config.*row.flag = store.flag(row.setting);
        else if (row.number)
            config.setNumber(row.setting, store.number(row.setting));
        else
            config.*row.text = store.text(row.setting);
    }
    return config;
}
