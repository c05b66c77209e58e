#pragma once

// Shared by the fuzz targets: an invariant check that stops the run with the
// failed condition, and the checks every firmware version must pass.

#include "core/firmwareversion.h"
#include "protocol/atprotocol.h"

#include <QSet>
#include <QVersionNumber>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz
{
// A version that came out of a parser: major.minor.model, one digit each,
// model code 0..6.
inline void checkParsedVersion(const QVersionNumber &version)
{
    FUZZ_CHECK(version.segmentCount() == 3);
    FUZZ_CHECK(version.segmentAt(0) >= 0 && version.segmentAt(0) <= 9);
    FUZZ_CHECK(version.segmentAt(1) >= 0 && version.segmentAt(1) <= 9);
    FUZZ_CHECK(version.segmentAt(2) >= 0 && version.segmentAt(2) <= 6);
}

// Every capability query of any version, parsed or not.
inline void checkVersionQueries(const QVersionNumber &version)
{
    // The full check is slow and parsed versions are few (10 x 10 x 7), so each
    // version is checked once per process; the set is bounded for odd ones.
    static QSet<QVersionNumber> checked;
    if (checked.contains(version))
        return;
    if (checked.size() < 4096)
        checked.insert(version);

    static const Capability all[] = {HF_Reader, EM_Reader, MF_Plus,  MF_Ulev, IF_Switch,
                                     IF_Combo,  IND_Led,   IND_Buzz, DFU_MS};
    bool has[sizeof all / sizeof all[0]];
    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i)
        has[i] = hasCapability(version, all[i]);

    // A mask holds when each of its bits does; the buzzer bit is not tested.
    FUZZ_CHECK(!hasCapabilities(version, 0));
    for (int mask = 1; mask < 512; ++mask) {
        bool expected = true;
        for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) {
            if ((mask & all[i]) && all[i] != IND_Buzz && !has[i])
                expected = false;
        }
        FUZZ_CHECK(hasCapabilities(version, mask) == expected);
    }

    const int length = maxFormatLength(version);
    FUZZ_CHECK(length == 32 || length == 58);
    (void)usesLegacyFormat(version);
    (void)isVersion15OrLater(version);
    (void)isMajorVersion2(version);

    const QStringList reads = atReadQueue(version);
    FUZZ_CHECK(!reads.isEmpty() && reads.last() == QLatin1String("+F?"));
    const QStringList writes = atWriteQueue(version, ReaderConfig());
    FUZZ_CHECK(!writes.isEmpty() && writes.last() == QLatin1String("+P"));
    const auto commands = reads + writes;
    for (const QString &command : commands)
        FUZZ_CHECK(!atCommandFrame(command).isEmpty());
}
} // namespace fuzz
