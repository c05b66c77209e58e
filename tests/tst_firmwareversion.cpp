#include "protocol/firmwareversion.h"

#include <QtTest>

class TestFirmwareVersion : public QObject
{
    Q_OBJECT
private slots:
    void parsesHidVersion_data();
    void parsesHidVersion();
};

void TestFirmwareVersion::parsesHidVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVersionNumber>("expected");
    QTest::newRow("2.9m") << "2.9m" << QVersionNumber(2, 9, 6);
    QTest::newRow("2.8m") << "2.8m" << QVersionNumber(2, 8, 3);
    QTest::newRow("no letter") << "1.2" << defaultVersion;
}

void TestFirmwareVersion::parsesHidVersion()
{
    QFETCH(QString, text);
    QFETCH(QVersionNumber, expected);
    QCOMPARE(parseHidVersion(text), expected);
}

QTEST_GUILESS_MAIN(TestFirmwareVersion)
#include "tst_firmwareversion.moc"
