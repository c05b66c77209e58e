/*
 * Turns the outcome of one reader job into a JSON object, and makes serialized JSON fit to print.
 * resultObject() takes the state's word from resultName() and adds the optional keys only where
 * they apply, so a missing key says something different from an empty or false value. safeJson()
 * works on text already serialized and knows nothing of the object's keys.
 */
#include "station/resultobject.h"

#include <QJsonArray>

QString resultName(JobResult::State state)
{
    switch (state) {
    case JobResult::State::Ok:
        return QStringLiteral("ok");
    case JobResult::State::Unchanged:
        return QStringLiteral("unchanged");
    case JobResult::State::Differs:
        return QStringLiteral("differs");
    case JobResult::State::Interrupted:
        return QStringLiteral("interrupted");
    // Failed ends up here, and so does a state without a case of its own, which then reads as a
    // failure.
    default:
        return QStringLiteral("failed");
    }
}

QJsonObject resultObject(const ReaderJob &job, JobVerb verb, const QString &alsoOver)
{
    const JobResult &result = job.result();
    QJsonObject entry;
    entry.insert(QStringLiteral("serial"), job.serial());
    entry.insert(QStringLiteral("transport"), result.transport);
    entry.insert(QStringLiteral("place"), job.place());
    if (job.sharesSerial())
        entry.insert(QStringLiteral("sharedSerial"), true);
    entry.insert(QStringLiteral("firmware"), result.firmware);
    // A false firmwareKnown therefore means checked and not known, while a missing key means not
    // checked.
    if (result.firmwareChecked)
        entry.insert(QStringLiteral("firmwareKnown"), result.firmwareKnown);
    entry.insert(QStringLiteral("result"), resultName(result.state));
    entry.insert(QStringLiteral("changed"), QJsonArray::fromStringList(result.changed));
    if (!alsoOver.isEmpty())
        entry.insert(QStringLiteral("alsoOver"), alsoOver);
    if (verb == JobVerb::Set || verb == JobVerb::Apply)
        entry.insert(QStringLiteral("written"), result.written);
    // In these two states the key is present even when the error text is empty.
    if (result.state == JobResult::State::Failed || result.state == JobResult::State::Interrupted)
        entry.insert(QStringLiteral("error"), result.error);
    if (verb == JobVerb::Diff && result.state == JobResult::State::Differs)
        entry.insert(QStringLiteral("differences"), result.differences);
    if (!result.skipped.isEmpty())
        entry.insert(QStringLiteral("skipped"), result.skipped);
    if (!result.warnings.isEmpty())
        entry.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(result.warnings));
    if (result.hasSettings)
        entry.insert(QStringLiteral("settings"), result.settings);
    if (!result.backupPath.isEmpty())
        entry.insert(QStringLiteral("backup"), result.backupPath);
    return entry;
}

QByteArray safeJson(const QByteArray &json)
{
    QByteArray safe;
    safe.reserve(json.size());
    for (int i = 0; i < json.size(); ++i) {
        const auto byte = quint8(json.at(i));
        if (byte == 0x7F) {
            safe += "\\u007f";
        } else if (byte == 0xC2 && i + 1 < json.size() && quint8(json.at(i + 1)) >= 0x80 &&
                   quint8(json.at(i + 1)) <= 0x9F) {
            safe += "\\u00" + QByteArray::number(quint8(json.at(i + 1)), 16);
            // The second byte is already in the escape; copied as well, it would stand alone as
            // broken UTF-8.
            ++i;
        } else {
            safe += char(byte);
        }
    }
    return safe;
}
