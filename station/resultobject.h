#pragma once

#include "station/readerjob.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The word of a result in the JSON and the text output: "ok", "unchanged",
// "differs", "failed" or "interrupted".
QString resultName(JobResult::State state);

// One reader's result as tavrixctl --json gives it: serial, transport,
// place, firmware, result, changed, and as they apply firmwareKnown (once the
// firmware version was read), sharedSerial (true when another reader has its
// serial number), alsoOver (the other
// transport's word, when the reader has one), written, error, differences,
// skipped, warnings, settings, backup.
QJsonObject resultObject(const ReaderJob &job, JobVerb verb, const QString &alsoOver = QString());

// JSON text in which DEL and the C1 control characters are escaped as well as
// the C0 ones, so that no terminal takes them as commands. They can stand only
// inside strings, where the escape means the same character.
QByteArray safeJson(const QByteArray &json);
