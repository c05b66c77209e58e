/*
 * Checks how a reader's version text becomes a three-part version number, and which capabilities,
 * format length and flags follow from it. The third part is a model code worked out from the
 * letter after the version and from whether the version is at least 2.9. Most tests feed a text
 * through parseHidVersion() and ask the capability functions about the result, so an error in
 * parsing shows up in their rows too. The two parsers differ on a text they cannot use: the HID
 * one gives defaultVersion, while the AT one returns false and leaves its outputs alone. The tests
 * share no changing state and can run in any order.
 */
#include "core/firmwareversion.h"

#include <QtTest>

namespace
{
// The order must match the names in capabilityNames(), which pairs the two lists by index, and so
// also the order of the names in the expected texts.
const Capability allCapabilities[] = {HF_Reader, EM_Reader, MF_Plus,  MF_Ulev, IF_Switch,
                                      IF_Combo,  IND_Led,   IND_Buzz, DFU_MS};

// Names of the capabilities a version has, so a failing row shows which differ.
QString capabilityNames(const QVersionNumber &version)
{
    static const char *const names[] = {"HF_Reader", "EM_Reader", "MF_Plus",
                                        "MF_Ulev",   "IF_Switch", "IF_Combo",
                                        "IND_Led",   "IND_Buzz",  "DFU_MS"};
    QStringList result;
    // The count covers both lists; a capability added to them needs a larger bound here, or it
    // would go unseen.
    for (int i = 0; i < 9; ++i) {
        if (hasCapability(version, allCapabilities[i]))
            result << QLatin1String(names[i]);
    }
    // A single space joins the names, so an expected text must have the same spacing and order to
    // compare equal.
    return result.join(QLatin1Char(' '));
}
} // namespace

class TestFirmwareVersion : public QObject
{
    Q_OBJECT
private slots:
    void parsesHidVersion_data();
    void parsesHidVersion();
    void modelCodes_data();
    void modelCodes();
    void capabilities_data();
    void capabilities();
    void unknownCapabilityIsAbsent_data();
    void unknownCapabilityIsAbsent();
    void capabilityMasks_data();
    void capabilityMasks();
    void parsesAtVersionLine_data();
    void parsesAtVersionLine();
    void atVersionLineOutputsAreOptional();
};

void TestFirmwareVersion::parsesHidVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVersionNumber>("expected");
    // 2.9 is where the higher codes begin: m gives 6 here and 3 in the 2.8m row below.
    QTest::newRow("2.9m") << "2.9m" << QVersionNumber(2, 9, 6);
    QTest::newRow("2.8m") << "2.8m" << QVersionNumber(2, 8, 3);
    QTest::newRow("3.0e") << "3.0e" << QVersionNumber(3, 0, 5);
    QTest::newRow("1.4n") << "1.4n" << QVersionNumber(1, 4, 1);
    QTest::newRow("4.0n") << "4.0n" << QVersionNumber(4, 0, 4);
    // F is a letter the AT parser accepts too, but it has no model code of its own, so the third
    // part is 0. Any other letter, such as X or a capital M, ends up the same here.
    QTest::newRow("1.5F") << "1.5F" << QVersionNumber(1, 5, 0);
    QTest::newRow("other letter") << "1.2X" << QVersionNumber(1, 2, 0);
    QTest::newRow("upper-case M") << "2.9M" << QVersionNumber(2, 9, 0);
    QTest::newRow("words around") << "Firmware 1.1F build 7" << QVersionNumber(1, 1, 0);
    // The search stops at the first match, so 2.9m later in the text has no effect.
    QTest::newRow("first of two") << "1.5m2.9m" << QVersionNumber(1, 5, 3);
    // The major number is one digit. The match starts at the 2 and the 1 before it is passed over:
    // 2.9e gives 2, 9, 5.
    QTest::newRow("digit before") << "12.9e" << QVersionNumber(2, 9, 5);
    // A letter must follow the minor digit directly. Without one there is no match and the default
    // version comes back, not 1.2.0.
    QTest::newRow("no letter") << "1.2" << defaultVersion;
    // The minor number is one digit as well. After "2.1" comes a 0 where the letter should be, so
    // the text is not read as 2.1 or as 2.10.
    QTest::newRow("two-digit minor") << "2.10m" << defaultVersion;
    QTest::newRow("space before letter") << "1.2 m" << defaultVersion;
    QTest::newRow("comma") << "1,2m" << defaultVersion;
    QTest::newRow("short") << "ab" << defaultVersion;
    QTest::newRow("empty") << "" << defaultVersion;
}

void TestFirmwareVersion::parsesHidVersion()
{
    QFETCH(QString, text);
    QFETCH(QVersionNumber, expected);
    QCOMPARE(parseHidVersion(text), expected);
}

// Below 2.9 the letters n, e and m give 1, 2 and 3; from 2.9 on they give 4, 5 and 6. Anything
// else gives 0.
void TestFirmwareVersion::modelCodes_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("expected");
    QTest::newRow("n before 2.9") << 1 << 4 << "n" << 1;
    QTest::newRow("e before 2.9") << 2 << 8 << "e" << 2;
    QTest::newRow("m before 2.9") << 2 << 8 << "m" << 3;
    QTest::newRow("n at 2.9") << 2 << 9 << "n" << 4;
    QTest::newRow("e at 3.0") << 3 << 0 << "e" << 5;
    QTest::newRow("m at 9.9") << 9 << 9 << "m" << 6;
    // Major and minor count together: the minor 9 does not lift 1.9 to the higher codes, so m
    // stays 3.
    QTest::newRow("m at 1.9") << 1 << 9 << "m" << 3;
    QTest::newRow("F") << 2 << 9 << "F" << 0;
    QTest::newRow("other letter") << 2 << 9 << "X" << 0;
    QTest::newRow("upper-case M") << 2 << 9 << "M" << 0;
    QTest::newRow("upper-case N") << 1 << 0 << "N" << 0;
    QTest::newRow("empty") << 2 << 9 << "" << 0;
    // The whole string must be the letter. A doubled letter or a trailing space gives 0 rather
    // than the code for m.
    QTest::newRow("two letters") << 2 << 9 << "mm" << 0;
    QTest::newRow("letter and space") << 2 << 9 << "m " << 0;
}

void TestFirmwareVersion::modelCodes()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, letter);
    QFETCH(int, expected);
    QCOMPARE(modelCode(major, minor, letter), expected);
}

// Each row gives the full set of capabilities, so one too many fails as surely as one too few. The
// rows mostly come in pairs on either side of a limit, such as 2.8 and 2.9 or 1.4 and 1.5.
void TestFirmwareVersion::capabilities_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("formatLength");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<bool>("from15");
    QTest::addColumn<bool>("major2");

    // Rows built with this go through the real parser; the shorter versions further down are made
    // directly, as no text parses to them.
    auto text = [](const char *version) { return parseHidVersion(QLatin1String(version)); };
    QTest::newRow("2.9m") << text("2.9m")
                          << "HF_Reader EM_Reader MF_Plus MF_Ulev IF_Combo IND_Led IND_Buzz DFU_MS"
                          << 58 << false << true << true;
    // Against 2.9m above, the same letter one minor step lower loses MF_Plus, IF_Combo, IND_Led
    // and DFU_MS, and the format length falls from 58 to 32.
    QTest::newRow("2.8m") << text("2.8m") << "HF_Reader EM_Reader MF_Ulev IND_Buzz" << 32 << false
                          << true << true;
    QTest::newRow("2.8n") << text("2.8n") << "HF_Reader MF_Plus MF_Ulev IND_Buzz" << 32 << false
                          << true << true;
    // The e model has no HF_Reader, and the two MF capabilities are absent with it.
    QTest::newRow("2.8e") << text("2.8e") << "EM_Reader IND_Buzz" << 32 << false << true << true;
    QTest::newRow("2.9n") << text("2.9n")
                          << "HF_Reader MF_Plus MF_Ulev IF_Combo IND_Led IND_Buzz DFU_MS" << 58
                          << false << true << true;
    // The one row with IF_Switch. At 3.1e, the next row, IF_Combo stands in its place.
    QTest::newRow("3.0e") << text("3.0e") << "EM_Reader IF_Switch IND_Led IND_Buzz DFU_MS" << 58
                          << false << true << false;
    QTest::newRow("3.1e") << text("3.1e") << "EM_Reader IF_Combo IND_Led IND_Buzz DFU_MS" << 58
                          << false << true << false;
    // Without a model code the version decides: MF_Ulev comes at 1.5F, and MF_Plus follows at
    // 1.6F.
    QTest::newRow("1.5F") << text("1.5F") << "HF_Reader MF_Ulev IND_Led IND_Buzz" << 32 << false
                          << true << false;
    QTest::newRow("1.6F") << text("1.6F") << "HF_Reader MF_Plus MF_Ulev IND_Led IND_Buzz" << 32
                          << false << true << false;
    // 2.9F gains DFU_MS over 2.8F, but its length stays 32; the 58 in this table goes with the n,
    // e and m models from 2.9 on.
    QTest::newRow("2.9F") << text("2.9F") << "HF_Reader MF_Plus MF_Ulev IND_Led IND_Buzz DFU_MS"
                          << 32 << false << true << true;
    QTest::newRow("2.8F") << text("2.8F") << "HF_Reader MF_Plus MF_Ulev IND_Led IND_Buzz" << 32
                          << false << true << true;
    QTest::newRow("1.4F") << text("1.4F") << "HF_Reader IND_Led IND_Buzz" << 32 << false << false
                          << false;
    // The n model has MF_Plus and MF_Ulev even below 1.5, where 1.4F has neither.
    QTest::newRow("1.4n below 1.5")
        << text("1.4n") << "HF_Reader MF_Plus MF_Ulev IND_Buzz" << 32 << false << false << false;
    QTest::newRow("1.0m legacy") << text("1.0m") << "HF_Reader EM_Reader MF_Ulev IND_Buzz" << 32
                                 << true << false << false;
    // X and F both give a third part of 0, so this row and the next must agree in every column.
    QTest::newRow("1.2X") << text("1.2X") << "HF_Reader IND_Led IND_Buzz" << 32 << false << false
                          << false;
    QTest::newRow("1.2F") << text("1.2F") << "HF_Reader IND_Led IND_Buzz" << 32 << false << false
                          << false;
    QTest::newRow("words around 1.1F") << text("TAVRIX 1.1F rev B") << "HF_Reader IND_Led IND_Buzz"
                                       << 32 << true << false << false;
    // Parses to defaultVersion. Its legacy flag is true where that of 1.2F is false, so the two
    // texts must not be taken for the same version.
    QTest::newRow("1.2 without letter")
        << text("1.2") << "HF_Reader IND_Led IND_Buzz" << 32 << true << false << false;
    QTest::newRow("2.10m") << text("2.10m") << "HF_Reader IND_Led IND_Buzz" << 32 << true << false
                           << false;

    // Versions of fewer than three parts; in practice only the empty version
    // held before the first version reply.
    QTest::newRow("empty") << QVersionNumber() << "HF_Reader IND_Led IND_Buzz" << 32 << false
                           << false << false;
    QTest::newRow("1") << QVersionNumber(1) << "HF_Reader IND_Led IND_Buzz" << 32 << true << false
                       << false;
    // A lone 2 is still above 1.5.0, as the first part decides the comparison, so it counts as 1.5
    // or later.
    QTest::newRow("2") << QVersionNumber(2) << "HF_Reader MF_Plus MF_Ulev IND_Led IND_Buzz" << 32
                       << false << true << true;
    QTest::newRow("3") << QVersionNumber(3) << "HF_Reader MF_Plus MF_Ulev IND_Led IND_Buzz DFU_MS"
                       << 32 << false << true << false;
    QTest::newRow("1.1") << QVersionNumber(1, 1) << "HF_Reader IND_Led IND_Buzz" << 32 << true
                         << false << false;
    // QVersionNumber ranks 1.5 below 1.5.0, because a version with fewer parts comes before a
    // longer one that starts the same. So 1.5 is not yet "1.5 or later" and lacks the MF_Ulev that
    // 1.5F has.
    QTest::newRow("1.5 below 1.5.0")
        << QVersionNumber(1, 5) << "HF_Reader IND_Led IND_Buzz" << 32 << false << false << false;
    // Above 1.5.0, hence MF_Ulev, but below 1.6.0, hence no MF_Plus, unlike 1.6F.
    QTest::newRow("1.6") << QVersionNumber(1, 6) << "HF_Reader MF_Ulev IND_Led IND_Buzz" << 32
                         << false << true << false;
    // DFU_MS is present although the third part is missing; 2.8 in the next row does not have it.
    QTest::newRow("2.9") << QVersionNumber(2, 9)
                         << "HF_Reader MF_Plus MF_Ulev IND_Led IND_Buzz DFU_MS" << 32 << false
                         << true << true;
    QTest::newRow("2.8") << QVersionNumber(2, 8) << "HF_Reader MF_Plus MF_Ulev IND_Led IND_Buzz"
                         << 32 << false << true << true;
}

void TestFirmwareVersion::capabilities()
{
    QFETCH(QVersionNumber, version);
    QFETCH(QString, expected);
    QFETCH(int, formatLength);
    QFETCH(bool, legacy);
    QFETCH(bool, from15);
    QFETCH(bool, major2);
    // The names come first because a failed comparison ends the row, and a difference in the names
    // says more than one in a flag.
    QCOMPARE(capabilityNames(version), expected);
    QCOMPARE(maxFormatLength(version), formatLength);
    QCOMPARE(usesLegacyFormat(version), legacy);
    QCOMPARE(isVersion15OrLater(version), from15);
    QCOMPARE(isMajorVersion2(version), major2);
}

// hasCapability() takes one capability at a time. Zero and sums of several bits are not
// capabilities, even when the version has each of the bits.
void TestFirmwareVersion::unknownCapabilityIsAbsent_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<int>("value");
    const QVersionNumber full(2, 9, 6);
    const QVersionNumber empty;
    QTest::newRow("0") << full << 0;
    // 3 is HF_Reader and EM_Reader together. 2.9m has both, and hasCapabilities() accepts this
    // mask for it, but here the answer must be no.
    QTest::newRow("3") << full << 3;
    QTest::newRow("129") << full << 129;
    QTest::newRow("511") << full << 511;
    QTest::newRow("0, empty version") << empty << 0;
    QTest::newRow("65, empty version") << empty << 65;
}

void TestFirmwareVersion::unknownCapabilityIsAbsent()
{
    QFETCH(QVersionNumber, version);
    QFETCH(int, value);
    QVERIFY(!hasCapability(version, static_cast<Capability>(value)));
}

void TestFirmwareVersion::capabilityMasks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("expected");
    // An empty mask gives false, not the true that "all of none" would suggest.
    QTest::newRow("mask 0") << "2.9m" << 0 << false;
    QTest::newRow("mask 0, legacy reader") << "1.0F" << 0 << false;
    QTest::newRow("HF on 2.9m") << "2.9m" << 1 << true;
    QTest::newRow("EM on 2.9m") << "2.9m" << 2 << true;
    QTest::newRow("both on 2.9m") << "2.9m" << 3 << true;
    QTest::newRow("both on 2.8m") << "2.8m" << 3 << true;
    // Every tested bit must be present: 2.8e has EM_Reader but not HF_Reader.
    QTest::newRow("both on 2.8e") << "2.8e" << 3 << false;
    QTest::newRow("both on 1.4n") << "1.4n" << 3 << false;
    QTest::newRow("HF on 3.0e") << "3.0e" << 1 << false;
    QTest::newRow("EM on 3.0e") << "3.0e" << 2 << true;
    QTest::newRow("buzzer bit alone is not tested") << "2.9m" << 128 << true;
    // 2.8m has the buzzer, so the false comes from the 64, which it lacks.
    QTest::newRow("buzzer bit with a missing one") << "2.8m" << 128 + 64 << false;
    QTest::newRow("firmware update on 2.8m") << "2.8m" << 256 << false;
    QTest::newRow("firmware update on 2.9F") << "2.9F" << 256 << true;
    // 511 sets all nine bits, and taking off 16 leaves 495, everything but IF_Switch. 2.9m has
    // those eight, and the next row shows that the ninth makes the answer false.
    QTest::newRow("every bit on 2.9m") << "2.9m" << 511 - 16 << true;
    QTest::newRow("every bit on 2.9m with IF_Switch") << "2.9m" << 511 << false;
}

void TestFirmwareVersion::capabilityMasks()
{
    QFETCH(QString, text);
    QFETCH(int, mask);
    QFETCH(bool, expected);
    QCOMPARE(hasCapabilities(parseHidVersion(text), mask), expected);
}

// In rows that do not match, the version and text columns are fillers that the test does not
// compare.
void TestFirmwareVersion::parsesAtVersionLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<QString>("versionText");
    QTest::newRow("bare") << "2.9m" << true << QVersionNumber(2, 9, 6) << "2.9m";
    // The text runs from the first digit of the version to the end of the line. Words before it
    // are dropped and words after it are kept.
    QTest::newRow("words around") << "TAVRIX 3.0e HID+CDC" << true << QVersionNumber(3, 0, 5)
                                  << "3.0e HID+CDC";
    QTest::newRow("F") << "v1.5F" << true << QVersionNumber(1, 5, 0) << "1.5F";
    QTest::newRow("n") << "fw 1.4n (2021)" << true << QVersionNumber(1, 4, 1) << "1.4n (2021)";
    QTest::newRow("first of two") << "1.1n 2.9m" << true << QVersionNumber(1, 1, 1) << "1.1n 2.9m";
    // The text starts where the match does, so the leading 1 is missing from it as well as from
    // the version.
    QTest::newRow("digit before") << "12.8m" << true << QVersionNumber(2, 8, 3) << "2.8m";
    // Stricter than the HID parser, which reads this as 1.2.0: here the letter must be n, e, m or
    // F, in that case.
    QTest::newRow("other letter") << "1.2X" << false << QVersionNumber() << QString();
    QTest::newRow("upper-case M") << "2.9M" << false << QVersionNumber() << QString();
    QTest::newRow("no letter") << "1.2" << false << QVersionNumber() << QString();
    QTest::newRow("two-digit minor") << "2.10m" << false << QVersionNumber() << QString();
    QTest::newRow("OK") << "OK" << false << QVersionNumber() << QString();
    QTest::newRow("empty") << "" << false << QVersionNumber() << QString();
}

void TestFirmwareVersion::parsesAtVersionLine()
{
    QFETCH(QString, line);
    QFETCH(bool, matched);
    QFETCH(QVersionNumber, version);
    QFETCH(QString, versionText);

    // A line that is not a version line leaves the outputs as they were.
    const QVersionNumber before(9, 9, 9);
    // Neither starting value is empty or appears in a row, so an output that was cleared or set by
    // mistake would show.
    const QString beforeText = QStringLiteral("unchanged");
    QVersionNumber parsed = before;
    QString parsedText = beforeText;
    QCOMPARE(parseAtVersionLine(line, &parsed, &parsedText), matched);
    QCOMPARE(parsed, matched ? version : before);
    QCOMPARE(parsedText, matched ? versionText : beforeText);
}

void TestFirmwareVersion::atVersionLineOutputsAreOptional()
{
    // Either output may be null, and so may both; the line is still judged. The calls below leave
    // out one at a time and check that the other is filled in.
    QVERIFY(parseAtVersionLine(QStringLiteral("2.9m"), nullptr, nullptr));
    QString text;
    QVERIFY(parseAtVersionLine(QStringLiteral("id 3.1e"), nullptr, &text));
    QCOMPARE(text, QStringLiteral("3.1e"));
    QVersionNumber version;
    QVERIFY(parseAtVersionLine(QStringLiteral("id 3.1e"), &version, nullptr));
    QCOMPARE(version, QVersionNumber(3, 1, 5));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFirmwareVersion)
#include "tst_firmwareversion.moc"
