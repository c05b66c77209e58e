#pragma once

#include "catalogue/eventwords.h"
#include "catalogue/jobreason.h"

#include <QString>

// Where a reason is shown. tavrixctl and its reports name the option that
// gets past it (--skip-unsupported, --no-backup); the station window names
// its check box instead, or nothing where it offers no way around (it always
// backs up).
enum class ReasonFace { CommandLine, StationWindow };

// A reader job's reason in words, translated in the "JobReason" context or
// in English: the sentence of its kind (an engine event on one line,
// eventLine()), after "written, not verified: " when the read-back failed and
// with "— may be partly written" and the restore command when a Write was
// cut short. Texts that come from the system or the settings file are given
// as they come.
QString reasonWords(const JobReason &reason, ReasonFace face, Wording wording);
