#pragma once

#include "catalogue/jobreason.h"

#include <QString>

// The reason in tavrixctl's English, as its output, --json and the reports
// give it: "The device is not responding", "Config write error 3. — may be
// partly written; restore with: tavrixctl --serial A1B2C3 apply FILE", ...
QString jobReasonSentence(const JobReason &reason);
