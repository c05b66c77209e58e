/*
 * Fixes the catalogue's wording of reasons to command-line English.
 */
#include "station/jobreason.h"

#include "catalogue/reasonwords.h"

QString jobReasonSentence(const JobReason &reason)
{
    return reasonWords(reason, ReasonFace::CommandLine, Wording::English);
}
