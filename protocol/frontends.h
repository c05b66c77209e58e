#pragma once

// What a Read learns from the reader's version alone, over either connection:
// which front-end switches it has, and which settings a reader with only the
// 125 kHz front end lacks.

#include "core/firmwareversion.h"
#include "core/settingsstore.h"

#include <QVersionNumber>

inline void markFrontEnds(const QVersionNumber &version, SettingsStore *store)
{
    if (hasCapabilities(version, HF_Reader | EM_Reader)) {
        store->setAvailable(Setting::Rf125kHz, true);
        store->setAvailable(Setting::Rf13MHz, true);
    } else if (hasCapabilities(version, EM_Reader)) {
        store->setFlag(Setting::Rf125kHz, true);
        store->setAvailable(Setting::ClassicKey, false);
        store->setAvailable(Setting::UltralightKey, false);
        store->setAvailable(Setting::Gain, false);
    } else {
        store->setFlag(Setting::Rf13MHz, true);
    }
}
