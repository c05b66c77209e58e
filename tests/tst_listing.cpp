// Reader listing and display names: what the user is offered to choose from,
// and how a chosen name is read back.
#include "device/devicename.h"
#include "device/hidaccess.h"
#include "device/serialportprovider.h"
#include "fixtures/dialogcatcher.h"
#include "ui/tavrixconfig.h"

#include <QtTest>

Q_DECLARE_METATYPE(QVector<HidDeviceInfo>)
Q_DECLARE_METATYPE(QList<SerialPortEntry>)

namespace
{
constexpr unsigned short readerVendor = 0x0483;
constexpr unsigned short readerProduct = 0xA26A;

HidDeviceInfo hidEntry(const QByteArray &path, const QString &serial,
                       const QString &manufacturer = QStringLiteral("Quentara"),
                       const QString &product = QStringLiteral("USB HID RFID"))
{
    return {path, serial, manufacturer, product};
}

SerialPortEntry portEntry(const QString &name, const QString &serial, quint16 vendor = readerVendor,
                          quint16 product = readerProduct)
{
    SerialPortEntry entry;
    entry.portName = name;
    entry.hasVendorIdentifier = vendor != 0;
    entry.vendorIdentifier = vendor;
    entry.hasProductIdentifier = product != 0;
    entry.productIdentifier = product;
    entry.serialNumber = serial;
    return entry;
}

// Lists what it is given and records what the window asks of it. Opening
// always fails: the listing tests never need a device.
class FakeHidAccess : public HidAccess
{
public:
    QVector<HidDeviceInfo> entries;
    QList<QPair<unsigned short, unsigned short>> enumerateCalls;
    QStringList openedSerials;

    QVector<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override
    {
        enumerateCalls.append({vendorId, productId});
        return entries;
    }
    HidHandle *open(unsigned short, unsigned short, const QString &serialNumber) override
    {
        openedSerials.append(serialNumber);
        return nullptr;
    }
    int setNonBlocking(HidHandle *, int) override { return 0; }
    int read(HidHandle *, unsigned char *, size_t) override { return -1; }
    int write(HidHandle *, const unsigned char *, size_t) override { return -1; }
    void close(HidHandle *) override {}
};

class FakePortProvider : public SerialPortProvider
{
public:
    QList<SerialPortEntry> ports;
    QList<SerialPortEntry> availablePorts() override { return ports; }
};
} // namespace

class TestListing : public QObject
{
    Q_OBJECT

private slots:
    void listing_data();
    void listing();
    void listingAsksForTheReaderIdentity();

    void displayNameRoundTrip_data();
    void displayNameRoundTrip();
    void nameNotFittingThePattern_data();
    void nameNotFittingThePattern();

    void refusedNamesOpenNothing_data();
    void refusedNamesOpenNothing();
    void hidReaderIsOpenedBySerialNotPath();
};

void TestListing::listing_data()
{
    QTest::addColumn<QVector<HidDeviceInfo>>("hid");
    QTest::addColumn<QList<SerialPortEntry>>("ports");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no reader") << QVector<HidDeviceInfo>() << QList<SerialPortEntry>()
                               << QStringList();
    QTest::newRow("one HID reader")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw3", "A1B2C3")} << QList<SerialPortEntry>()
        << QStringList{"A1B2C3 (HID @ /dev/hidraw3)"};
    QTest::newRow("HID reader enumerated twice")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw3", "A1B2C3"),
                                  hidEntry("/dev/hidraw4", "A1B2C3")}
        << QList<SerialPortEntry>() << QStringList{"A1B2C3 (HID @ /dev/hidraw3)"};
    QTest::newRow("two HID readers without serial")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw1", QString()),
                                  hidEntry("/dev/hidraw2", QString())}
        << QList<SerialPortEntry>() << QStringList{"S/N (HID @ /dev/hidraw1)"};
    QTest::newRow("two HID readers, enumeration order kept")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw9", "ZZZ"), hidEntry("/dev/hidraw1", "AAA")}
        << QList<SerialPortEntry>()
        << QStringList{"ZZZ (HID @ /dev/hidraw9)", "AAA (HID @ /dev/hidraw1)"};
    QTest::newRow("two ports without serial")
        << QVector<HidDeviceInfo>()
        << QList<SerialPortEntry>{portEntry("ttyACM0", QString()), portEntry("ttyACM1", QString())}
        << QStringList{"S/N (CDC-AT @ ttyACM0)", "S/N (CDC-AT @ ttyACM1)"};
    QTest::newRow("two ports with one serial")
        << QVector<HidDeviceInfo>()
        << QList<SerialPortEntry>{portEntry("ttyACM0", "A1B2C3"), portEntry("ttyACM1", "A1B2C3")}
        << QStringList{"A1B2C3 (CDC-AT @ ttyACM0)"};
    QTest::newRow("reader with both transports")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", "A1B2C3")}
        << QList<SerialPortEntry>{portEntry("ttyACM0", "A1B2C3")}
        << QStringList{"A1B2C3 (HID @ /dev/hidraw0)", "A1B2C3 (CDC-AT @ ttyACM0)"};
    QTest::newRow("HID reader without serial and a port without serial")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", QString())}
        << QList<SerialPortEntry>{portEntry("ttyACM0", QString())}
        << QStringList{"S/N (HID @ /dev/hidraw0)", "S/N (CDC-AT @ ttyACM0)"};
    QTest::newRow("COM1 skipped whatever its identity")
        << QVector<HidDeviceInfo>()
        << QList<SerialPortEntry>{portEntry("COM1", "A1B2C3"), portEntry("COM3", "D4E5F6")}
        << QStringList{"D4E5F6 (CDC-AT @ COM3)"};
    QTest::newRow("ports of other devices skipped")
        << QVector<HidDeviceInfo>()
        << QList<SerialPortEntry>{portEntry("ttyS0", QString(), 0, 0),
                                  portEntry("ttyUSB0", "X", readerVendor, 0x5740),
                                  portEntry("ttyUSB1", "Y", 0x0403, readerProduct),
                                  portEntry("ttyACM0", "A1B2C3")}
        << QStringList{"A1B2C3 (CDC-AT @ ttyACM0)"};
    QTest::newRow("foreign manufacturer or product skipped")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", "M1", "Other"),
                                  hidEntry("/dev/hidraw1", "M2", "quentara"),
                                  hidEntry("/dev/hidraw2", "P1", "Quentara", "USB HID Rfid"),
                                  hidEntry("/dev/hidraw3", "P2", "Quentara", QString()),
                                  hidEntry("/dev/hidraw4", "P3", QString(), "USB HID RFID"),
                                  hidEntry("/dev/hidraw5", "OK")}
        << QList<SerialPortEntry>() << QStringList{"OK (HID @ /dev/hidraw5)"};
    QTest::newRow("skipped entry does not hide a later one with its serial")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", "A1", "Other"),
                                  hidEntry("/dev/hidraw1", "A1")}
        << QList<SerialPortEntry>() << QStringList{"A1 (HID @ /dev/hidraw1)"};
}

void TestListing::listing()
{
    QFETCH(QVector<HidDeviceInfo>, hid);
    QFETCH(QList<SerialPortEntry>, ports);
    QFETCH(QStringList, expected);

    FakeHidAccess access;
    access.entries = hid;
    FakePortProvider provider;
    provider.ports = ports;
    TAVRIXConfig window;
    window.setHidAccess(&access);
    window.setSerialPortProvider(&provider);

    QCOMPARE(window.enumerateDevices(), expected);
    // Listing opens nothing and leaves the window unconnected.
    QVERIFY(access.openedSerials.isEmpty());
    QCOMPARE(window.transportKind(), int(None));
}

void TestListing::listingAsksForTheReaderIdentity()
{
    FakeHidAccess access;
    FakePortProvider provider;
    TAVRIXConfig window;
    window.setHidAccess(&access);
    window.setSerialPortProvider(&provider);
    window.enumerateDevices();
    QCOMPARE(access.enumerateCalls.size(), 1);
    QCOMPARE(access.enumerateCalls.first().first, readerVendor);
    QCOMPARE(access.enumerateCalls.first().second, readerProduct);
}

void TestListing::displayNameRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("address");

    QTest::newRow("HID") << hidDisplayName("A1B2C3", "/dev/hidraw3") << "A1B2C3"
                         << "HID"
                         << "/dev/hidraw3";
    QTest::newRow("HID without serial") << hidDisplayName(QString(), "/dev/hidraw0") << "S/N"
                                        << "HID"
                                        << "/dev/hidraw0";
    QTest::newRow("HID path as UTF-8") << hidDisplayName("S1", QByteArray("/dev/h\xc3\xaf"
                                                                          "draw"))
                                       << "S1"
                                       << "HID"
                                       << QString::fromUtf8("/dev/h\xc3\xaf"
                                                            "draw");
    QTest::newRow("HID libusb path") << hidDisplayName("S1", "1-2:1.0") << "S1"
                                     << "HID"
                                     << "1-2:1.0";
    QTest::newRow("CDC-AT") << cdcDisplayName("A1B2C3", "ttyACM0") << "A1B2C3"
                            << "CDC-AT"
                            << "ttyACM0";
    QTest::newRow("CDC-AT without serial") << cdcDisplayName(QString(), "COM3") << "S/N"
                                           << "CDC-AT"
                                           << "COM3";
    QTest::newRow("CDC-AT device path") << cdcDisplayName(QString(), "/dev/pts/7") << "S/N"
                                        << "CDC-AT"
                                        << "/dev/pts/7";
    QTest::newRow("serial with spaces") << cdcDisplayName("AB CD", "ttyACM0") << "AB CD"
                                        << "CDC-AT"
                                        << "ttyACM0";
    QTest::newRow("address with percent sign") << cdcDisplayName("%2", "tty%1") << "%2"
                                               << "CDC-AT"
                                               << "tty%1";
}

void TestListing::displayNameRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QFETCH(QString, transport);
    QFETCH(QString, address);

    QCOMPARE(name, QStringLiteral("%1 (%2 @ %3)").arg(serial, transport, address));
    ParsedDisplayName parsed;
    QVERIFY(parseDisplayName(name, &parsed));
    QCOMPARE(parsed.serial, serial);
    QCOMPARE(parsed.transport, transport);
    QCOMPARE(parsed.address, address);
}

void TestListing::nameNotFittingThePattern_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("no parenthesised part") << "A1B2C3";
    QTest::newRow("no space before parenthesis") << "A1B2C3(HID @ /dev/hidraw0)";
    QTest::newRow("unknown transport") << "A1B2C3 (USB @ /dev/hidraw0)";
    QTest::newRow("transport in lower case") << "A1B2C3 (hid @ /dev/hidraw0)";
    QTest::newRow("no closing parenthesis") << "A1B2C3 (HID @ /dev/hidraw0";
    QTest::newRow("text after the name") << "A1B2C3 (HID @ /dev/hidraw0) x";
    QTest::newRow("missing spaces around @") << "A1B2C3 (HID@/dev/hidraw0)";
}

void TestListing::nameNotFittingThePattern()
{
    QFETCH(QString, name);
    ParsedDisplayName parsed;
    parsed.serial = QStringLiteral("untouched");
    QVERIFY(!parseDisplayName(name, &parsed));
    QCOMPARE(parsed.serial, QStringLiteral("untouched"));
}

void TestListing::refusedNamesOpenNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no parenthesised part") << "A1B2C3";
    QTest::newRow("unknown transport") << "A1B2C3 (USB @ /dev/hidraw0)";
    QTest::newRow("HID without serial") << "S/N (HID @ /dev/hidraw0)";
    QTest::newRow("HID with empty serial") << " (HID @ /dev/hidraw0)";
}

void TestListing::refusedNamesOpenNothing()
{
    QFETCH(QString, name);
    FakeHidAccess access;
    access.entries = {hidEntry("/dev/hidraw0", "A1B2C3")};
    TAVRIXConfig window;
    window.setHidAccess(&access);
    DialogCatcher catcher;

    QVERIFY(!window.connectDevice(name));
    QVERIFY(access.openedSerials.isEmpty());
    QVERIFY(!window.serialPort()->isOpen());
    QCOMPARE(window.transportKind(), int(None));
    QVERIFY(catcher.boxes.isEmpty());
}

void TestListing::hidReaderIsOpenedBySerialNotPath()
{
    FakeHidAccess access;
    TAVRIXConfig window;
    window.setHidAccess(&access);
    // The fake cannot open anything: the name is refused after one attempt.
    QVERIFY(!window.connectDevice(QStringLiteral("A1B2C3 (HID @ /dev/hidraw7)")));
    QCOMPARE(access.openedSerials, QStringList{QStringLiteral("A1B2C3")});
    QCOMPARE(window.transportKind(), int(None));
}

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
