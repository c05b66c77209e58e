// The lexer that catches a member name given twice: any bytes are tokenised
// without a crash and with the same answer each time. Text that Qt reads as
// JSON holds no repeated name once Qt has written it out again; written out
// with the first member of one of its objects given twice, the lexer names
// exactly that member, by the path of names it lies within.

#include "check.h"
#include "core/jsonmembers.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace
{
QByteArray quoted(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Writes the value as compact JSON. The first object met, depth first, that
// has a member gets that member twice; *path is then its path as the lexer
// gives it (names of the enclosing members, empty ones left out, then its
// own), and *done is set.
QByteArray withRepeat(const QJsonValue &value, const QStringList &outer, bool *done, QString *path)
{
    if (value.isArray()) {
        QByteArray out = "[";
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            out += (i ? "," : "") + withRepeat(array.at(i), outer, done, path);
        return out + ']';
    }
    if (!value.isObject())
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    const QJsonObject object = value.toObject();
    QByteArray out = "{";
    bool first = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        QStringList inner = outer;
        if (!it.key().isEmpty())
            inner << it.key();
        const QByteArray member = quoted(it.key()) + ':';
        if (first && !*done) {
            *done = true;
            *path = (QStringList(outer) << it.key()).join(QLatin1Char('.'));
            // The repeat comes first, with a plain value, so that nothing
            // inside the member's own value is found before it.
            out += member + "null,";
        }
        out += (first ? "" : ",") + member + withRepeat(it.value(), inner, done, path);
        first = false;
    }
    return out + '}';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char *>(bytes), int(size));
    QString repeated;
    const bool found = findRepeatedMemberName(data, &repeated);
    QString again;
    FUZZ_CHECK(findRepeatedMemberName(data, &again) == found);
    FUZZ_CHECK(!found || again == repeated);
    // Qt 5.15 leaks a replaced value when the text turns out malformed further
    // on: text with a repeated name never reaches it, as in the program.
    if (found)
        return 0;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    // Qt cannot write every text it reads back the same (a lone surrogate
    // in a name); such a document proves nothing.
    const QByteArray compact = document.toJson(QJsonDocument::Compact);
    if (QJsonDocument::fromJson(compact) != document)
        return 0;
    QString none;
    FUZZ_CHECK(!findRepeatedMemberName(compact, &none));

    const QJsonValue root =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    bool done = false;
    QString path;
    const QByteArray text = withRepeat(root, QStringList(), &done, &path);
    if (!done)
        return 0;
    QString named;
    FUZZ_CHECK(findRepeatedMemberName(text, &named));
    FUZZ_CHECK(named == path);
    return 0;
}
