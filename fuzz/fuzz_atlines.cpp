// A byte stream from a reader on the serial port, delivered in chunks of any
// size. Input layout: byte 0 gives the number n (1..8) of chunk-size bytes that
// follow; the sizes are used in turn for the rest of the input. A size byte b
// means an empty read for 0, b bytes below 200, else (b - 199) * 512 bytes, so
// chunks both much shorter and much longer than the splitter's bound occur.
//
// Every line is classified the way the program would see it, and the chunked
// result is compared with splitting the whole stream at once.

#include "check.h"
#include "core/firmwareversion.h"
#include "protocol/atprotocol.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace
{
int chunkSize(quint8 b)
{
    if (b < 200)
        return b;
    return (b - 199) * 512;
}

void checkLine(const QByteArray &line)
{
    FUZZ_CHECK(!line.isEmpty());
    FUZZ_CHECK(line.size() <= AtLineSplitter::maxPendingBytes);
    FUZZ_CHECK(!line.contains("\r\n"));

    (void)isAtOk(line);
    (void)isAtError(line);
    (void)isAtSerialNumberLine(line);

    // While identifying, the line is searched for a version as Latin-1.
    const QString latin1 = QString::fromLatin1(line);
    QVersionNumber version(7, 7, 7);
    QString versionText = QStringLiteral("untouched");
    if (parseAtVersionLine(latin1, &version, &versionText)) {
        fuzz::checkParsedVersion(version);
        FUZZ_CHECK(versionText.size() >= 4 && latin1.endsWith(versionText));
    } else {
        FUZZ_CHECK(version == QVersionNumber(7, 7, 7));
        FUZZ_CHECK(versionText == QLatin1String("untouched"));
    }

    // Everything else reads the line as UTF-8.
    const QString text = QString::fromUtf8(line);
    const AtReply reply = classifyAtReply(text);
    FUZZ_CHECK(text.endsWith(reply.value));
    FUZZ_CHECK((reply.kind == AtReply::Scanned) != text.startsWith(QLatin1Char('+')));
    if (reply.kind == AtReply::Scanned)
        FUZZ_CHECK(reply.value == text);
    if (reply.kind == AtReply::ClassicKey)
        FUZZ_CHECK(reply.value.size() == 12);
    if (reply.kind == AtReply::UlevKey)
        FUZZ_CHECK(reply.value.size() == 8);
    if (reply.kind == AtReply::PlusKey)
        FUZZ_CHECK(reply.value.size() == 32);
    if (reply.kind != AtReply::Gain && reply.kind != AtReply::Interval)
        FUZZ_CHECK(reply.number == 0);

    // A line sent back as a command is framed whole or not at all.
    const QByteArray frame = atCommandFrame(text);
    FUZZ_CHECK(frame.isEmpty() == !isSendableAtCommand(text));
    if (!frame.isEmpty())
        FUZZ_CHECK(frame.size() == text.size() + 3 && frame.startsWith("AT") &&
                   frame.endsWith('\r'));
}

QList<QByteArray> feedChecked(AtLineSplitter &splitter, const QByteArray &buffer,
                              const QByteArray &chunk)
{
    const QList<QByteArray> lines = splitter.feed(chunk);
    // One byte more is fine when it is a CR that may start the terminator.
    FUZZ_CHECK(buffer.size() <= AtLineSplitter::maxPendingBytes ||
               (buffer.size() == AtLineSplitter::maxPendingBytes + 1 && buffer.endsWith('\r')));
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1)
        return 0;
    const size_t sizeCount = (bytes[0] & 7) + 1;
    if (size < 1 + sizeCount)
        return 0;
    const quint8 *sizes = bytes + 1;
    const QByteArray stream(reinterpret_cast<const char *>(bytes + 1 + sizeCount),
                            int(size - 1 - sizeCount));

    QByteArray buffer;
    AtLineSplitter splitter(&buffer);
    QList<QByteArray> chunked;
    int pos = 0;
    size_t turn = 0;
    size_t emptyReads = 0;
    while (pos < stream.size()) {
        int length = chunkSize(sizes[turn++ % sizeCount]);
        // Empty reads are allowed, but the stream has to move on.
        if (length == 0 && ++emptyReads > sizeCount)
            length = 1;
        const QByteArray chunk = stream.mid(pos, length);
        pos += chunk.size();
        const auto lines = feedChecked(splitter, buffer, chunk);
        for (const QByteArray &line : lines) {
            checkLine(line);
            chunked.append(line);
        }
    }

    QByteArray wholeBuffer;
    AtLineSplitter wholeSplitter(&wholeBuffer);
    const QList<QByteArray> whole = feedChecked(wholeSplitter, wholeBuffer, stream);

    // The chunking must not change the lines. The one known exception: a line
    // of exactly maxPendingBytes whose CR ends one chunk and whose LF starts the
    // next is dropped, because the pending CR is counted against the bound.
    int j = 0;
    for (const QByteArray &line : whole) {
        if (j < chunked.size() && chunked.at(j) == line)
            ++j;
        else
            FUZZ_CHECK(line.size() == AtLineSplitter::maxPendingBytes);
    }
    FUZZ_CHECK(j == chunked.size());
    return 0;
}
