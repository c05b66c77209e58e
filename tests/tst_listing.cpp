// Reader listing and display names: what the user is offered to choose from,
// how a chosen name finds its reader again, where each reader is plugged in,
// and that the window and tavrixctl list the same readers.
#include "core/readerid.h"
#include "ctl/ctl.h"
#include "device/hidaccess.h"
#include "device/readerlisting.h"
#include "device/readerplace.h"
#include "device/serialportprovider.h"
#include "fixtures/dialogcatcher.h"
#include "sim/simulatedhidaccess.h"
#include "ui/tavrixconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

// The test tables carry these types as columns, and addColumn and QFETCH need a meta type for each
// of them.
Q_DECLARE_METATYPE(QVector<HidDeviceInfo>)
Q_DECLARE_METATYPE(QList<SerialPortEntry>)
Q_DECLARE_METATYPE(ReaderId)
Q_DECLARE_METATYPE(QList<ReaderId>)

namespace QTest
{
// QCOMPARE calls this when two ids differ, to show them in the failure message; it has to stand in
// namespace QTest to be found. Equality itself is decided by ReaderId, so the text only helps the
// person reading the log.
template <> char *toString(const ReaderId &id)
{
    // The QString overload returns a newly allocated buffer, which QCOMPARE deletes after
    // printing, so a pointer into a temporary would not do here.
    return toString(readerDisplayName(id));
}
} // namespace QTest

namespace
{
// Written out here instead of being taken from the listing code, so that
// listingAsksForTheReaderIdentity() compares against an independent value.
constexpr unsigned short readerVendor = 0x0483;
constexpr unsigned short readerProduct = 0xA26A;

// The default manufacturer and product are the pair the listing accepts, so a row names them only
// when it wants an entry skipped. A null serial stands for a reader that reports none.
HidDeviceInfo hidEntry(const QByteArray &path, const QString &serial,
                       const QString &manufacturer = QStringLiteral("Quentara"),
                       const QString &product = QStringLiteral("USB HID RFID"))
{
    // The braces fill HidDeviceInfo by position. Three of the four values are QStrings, so a
    // change in their order would still compile and mix them up.
    return {path, serial, manufacturer, product};
}

// With the default identifiers the port counts as a reader. A row passes others to describe a
// foreign device, or zeros for a port without USB identifiers.
SerialPortEntry portEntry(const QString &name, const QString &serial, quint16 vendor = readerVendor,
                          quint16 product = readerProduct)
{
    SerialPortEntry entry;
    entry.portName = name;
    // Zero means "not reported": portEntry("ttyS0", QString(), 0, 0) leaves both has-flags false,
    // as for a built-in serial port.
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
    // Handed back in this order, which is the enumeration order the listing tests rely on.
    QVector<HidDeviceInfo> entries;
    QList<QPair<unsigned short, unsigned short>> enumerateCalls;
    QStringList openedSerials;

    // The entries come back whatever identifiers are asked for. A wrong vendor or product would
    // therefore not change the listed names, which is why the calls are recorded and checked in a
    // test of their own.
    QVector<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override
    {
        enumerateCalls.append({vendorId, productId});
        return entries;
    }
    // The attempt is recorded before it fails, so an empty openedSerials proves that open() was
    // not called, not merely that it did not succeed.
    HidHandle *open(unsigned short, unsigned short, const QString &serialNumber) override
    {
        openedSerials.append(serialNumber);
        return nullptr;
    }
    // open() hands out no handle, so the functions from here on have nothing to act on; they are
    // there to complete the interface.
    int readTimeout(HidHandle *, unsigned char *, size_t, int) override { return -1; }
    void cancelRead(HidHandle *) override {}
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

// A simulated HID reader for the tables: its serial number and its path.
struct HidReaderRow {
    QString serial;
    QByteArray path;
};
Q_DECLARE_METATYPE(QList<HidReaderRow>)

class TestListing : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. Before a slot it calls the one of the same
    // name ending in _data, if there is one, and then runs the slot once for each row.
    void listing_data();
    void listing();
    void listingAsksForTheReaderIdentity();
    void interfaces_data();
    void interfaces();
    void place_data();
    void place();

    void displayName_data();
    void displayName();

    void refusedNamesOpenNothing_data();
    void refusedNamesOpenNothing();
    void hidReaderIsOpenedBySerialNotPath();
    void nameOpensTheReaderThatShowedIt_data();
    void nameOpensTheReaderThatShowedIt();

    void windowAndToolListTheSameReaders_data();
    void windowAndToolListTheSameReaders();
};

// The rules behind the expected names: HID readers come before ports, each group in the order it
// was given; within one transport a serial number is offered once, by its first entry; foreign
// devices and COM1 are left out.
void TestListing::listing_data()
{
    // The column names and types must match the QFETCH lines in listing(), which looks them up by
    // name at run time.
    QTest::addColumn<QVector<HidDeviceInfo>>("hid");
    QTest::addColumn<QList<SerialPortEntry>>("ports");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no reader") << QVector<HidDeviceInfo>() << QList<SerialPortEntry>()
                               << QStringList();
    QTest::newRow("one HID reader")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw3", "A1B2C3")} << QList<SerialPortEntry>()
        << QStringList{"A1B2C3 (HID @ /dev/hidraw3)"};
    // The same serial on two paths counts as one reader, and the first path is the one shown.
    QTest::newRow("HID reader enumerated twice")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw3", "A1B2C3"),
                                  hidEntry("/dev/hidraw4", "A1B2C3")}
        << QList<SerialPortEntry>() << QStringList{"A1B2C3 (HID @ /dev/hidraw3)"};
    // For HID a missing serial is treated as a shared one, so the second reader is not offered.
    // Ports differ, see the row with two ports without serial.
    QTest::newRow("two HID readers without serial")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw1", QString()),
                                  hidEntry("/dev/hidraw2", QString())}
        << QList<SerialPortEntry>() << QStringList{"S/N (HID @ /dev/hidraw1)"};
    QTest::newRow("two HID readers, enumeration order kept")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw9", "ZZZ"), hidEntry("/dev/hidraw1", "AAA")}
        << QList<SerialPortEntry>()
        << QStringList{"ZZZ (HID @ /dev/hidraw9)", "AAA (HID @ /dev/hidraw1)"};
    // Unlike HID readers, ports without a serial number are not merged: each is offered under its
    // own port name.
    QTest::newRow("two ports without serial")
        << QVector<HidDeviceInfo>()
        << QList<SerialPortEntry>{portEntry("ttyACM0", QString()), portEntry("ttyACM1", QString())}
        << QStringList{"S/N (CDC-AT @ ttyACM0)", "S/N (CDC-AT @ ttyACM1)"};
    QTest::newRow("two ports with one serial")
        << QVector<HidDeviceInfo>()
        << QList<SerialPortEntry>{portEntry("ttyACM0", "A1B2C3"), portEntry("ttyACM1", "A1B2C3")}
        << QStringList{"A1B2C3 (CDC-AT @ ttyACM0)"};
    // Duplicates are looked for within one transport only, so a reader reachable over both is
    // offered twice and the user can choose the interface.
    QTest::newRow("reader with both transports")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", "A1B2C3")}
        << QList<SerialPortEntry>{portEntry("ttyACM0", "A1B2C3")}
        << QStringList{"A1B2C3 (HID @ /dev/hidraw0)", "A1B2C3 (CDC-AT @ ttyACM0)"};
    // The same holds for a missing serial: the HID entry does not hide the port.
    QTest::newRow("HID reader without serial and a port without serial")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", QString())}
        << QList<SerialPortEntry>{portEntry("ttyACM0", QString())}
        << QStringList{"S/N (HID @ /dev/hidraw0)", "S/N (CDC-AT @ ttyACM0)"};
    // Both ports carry the reader's identifiers by default, so the name COM1 is the only reason
    // the first one is dropped.
    QTest::newRow("COM1 skipped whatever its identity")
        << QVector<HidDeviceInfo>()
        << QList<SerialPortEntry>{portEntry("COM1", "A1B2C3"), portEntry("COM3", "D4E5F6")}
        << QStringList{"D4E5F6 (CDC-AT @ COM3)"};
    // Vendor and product must both match: ttyS0 reports neither, ttyUSB0 has the wrong product and
    // ttyUSB1 the wrong vendor.
    QTest::newRow("ports of other devices skipped")
        << QVector<HidDeviceInfo>()
        << QList<SerialPortEntry>{portEntry("ttyS0", QString(), 0, 0),
                                  portEntry("ttyUSB0", "X", readerVendor, 0x5740),
                                  portEntry("ttyUSB1", "Y", 0x0403, readerProduct),
                                  portEntry("ttyACM0", "A1B2C3")}
        << QStringList{"A1B2C3 (CDC-AT @ ttyACM0)"};
    // Both strings are compared exactly. "quentara" and "USB HID Rfid" fail on case alone, and an
    // empty manufacturer or product is not taken as a match.
    QTest::newRow("foreign manufacturer or product skipped")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", "M1", "Other"),
                                  hidEntry("/dev/hidraw1", "M2", "quentara"),
                                  hidEntry("/dev/hidraw2", "P1", "Quentara", "USB HID Rfid"),
                                  hidEntry("/dev/hidraw3", "P2", "Quentara", QString()),
                                  hidEntry("/dev/hidraw4", "P3", QString(), "USB HID RFID"),
                                  hidEntry("/dev/hidraw5", "OK")}
        << QList<SerialPortEntry>() << QStringList{"OK (HID @ /dev/hidraw5)"};
    // Foreign entries must be dropped before duplicates are looked for. In the other order the
    // foreign A1 on hidraw0 would mark the serial as seen, and the real reader on hidraw1 would
    // vanish from the list.
    QTest::newRow("skipped entry does not hide a later one with its serial")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", "A1", "Other"),
                                  hidEntry("/dev/hidraw1", "A1")}
        << QList<SerialPortEntry>() << QStringList{"A1 (HID @ /dev/hidraw1)"};
}

// Runs a row through the window itself, so the filters, the removal of duplicates and the naming
// are tested together.
void TestListing::listing()
{
    QFETCH(QVector<HidDeviceInfo>, hid);
    QFETCH(QList<SerialPortEntry>, ports);
    QFETCH(QStringList, expected);

    FakeHidAccess access;
    access.entries = hid;
    FakePortProvider provider;
    provider.ports = ports;
    // The window is given plain pointers to the fakes. They are declared before it, so they are
    // destroyed after it.
    TAVRIXConfig window;
    window.setHidAccess(&access);
    window.setSerialPortProvider(&provider);

    // Compares the lists element by element, so the order counts as well as the names.
    QCOMPARE(window.enumerateDevices(), expected);
    // Listing opens nothing and leaves the window unconnected.
    QVERIFY(access.openedSerials.isEmpty());
    QCOMPARE(window.transportKind(), -1);
}

void TestListing::listingAsksForTheReaderIdentity()
{
    FakeHidAccess access;
    FakePortProvider provider;
    TAVRIXConfig window;
    window.setHidAccess(&access);
    window.setSerialPortProvider(&provider);
    window.enumerateDevices();
    // Exactly one call in total, so handing over the access objects does not enumerate on its own
    // and one listing asks once.
    QCOMPARE(access.enumerateCalls.size(), 1);
    QCOMPARE(access.enumerateCalls.first().first, readerVendor);
    QCOMPARE(access.enumerateCalls.first().second, readerProduct);
}

// These rows describe the listing one level below the window. It drops foreign devices and COM1 in
// the same way but keeps readers that share a serial number; only a repeated path is merged.
void TestListing::interfaces_data()
{
    QTest::addColumn<QVector<HidDeviceInfo>>("hid");
    QTest::addColumn<QList<SerialPortEntry>>("ports");
    QTest::addColumn<QList<ReaderId>>("expected");

    QTest::newRow("none") << QVector<HidDeviceInfo>() << QList<SerialPortEntry>()
                          << QList<ReaderId>();
    // Here the path is what makes an entry a duplicate. With two paths and one serial both would
    // stay, as the next row shows.
    QTest::newRow("one path enumerated twice")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw3", "A1"), hidEntry("/dev/hidraw3", "A1")}
        << QList<SerialPortEntry>() << QList<ReaderId>{ReaderId::hid("A1", "/dev/hidraw3")};
    // Different readers that report one serial number, or none.
    QTest::newRow("shared serial numbers all kept")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw1", "S"), hidEntry("/dev/hidraw2", "S"),
                                  hidEntry("/dev/hidraw3", QString()),
                                  hidEntry("/dev/hidraw4", QString())}
        << QList<SerialPortEntry>{portEntry("ttyACM0", "S"), portEntry("ttyACM1", "S")}
        << QList<ReaderId>{
               ReaderId::hid("S", "/dev/hidraw1"),       ReaderId::hid("S", "/dev/hidraw2"),
               ReaderId::hid(QString(), "/dev/hidraw3"), ReaderId::hid(QString(), "/dev/hidraw4"),
               ReaderId::port("ttyACM0", "S"),           ReaderId::port("ttyACM1", "S")};
    // A1 on COM3 stays although COM1 carries the same serial: a skipped port hides nothing.
    QTest::newRow("other devices and COM1 left out")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", "M1", "quentara"),
                                  hidEntry("/dev/hidraw1", "P1", "Quentara", "USB HID Rfid"),
                                  hidEntry("/dev/hidraw2", "OK")}
        << QList<SerialPortEntry>{portEntry("COM1", "A1"), portEntry("ttyS0", QString(), 0, 0),
                                  portEntry("ttyUSB0", "X", readerVendor, 0x5740),
                                  portEntry("COM3", "A1")}
        << QList<ReaderId>{ReaderId::hid("OK", "/dev/hidraw2"), ReaderId::port("COM3", "A1")};
}

void TestListing::interfaces()
{
    QFETCH(QVector<HidDeviceInfo>, hid);
    QFETCH(QList<SerialPortEntry>, ports);
    QFETCH(QList<ReaderId>, expected);

    FakeHidAccess access;
    access.entries = hid;
    FakePortProvider provider;
    provider.ports = ports;
    // Called without a window, so the result is the raw listing before any choice by serial
    // number.
    const QList<ReaderId> listed = listReaderInterfaces(&access, &provider);
    QCOMPARE(listed, expected);
    QVERIFY(access.openedSerials.isEmpty());
    // Where the seams tell no place, the device path or port stands for it.
    for (const ReaderId &id : listed)
        QCOMPARE(id.place, readerAddress(id));
}

// A node on USB gives the port path of its USB device; any other node is given back unchanged, so
// the two columns are equal in the last four rows.
void TestListing::place_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("place");

    // In the tree built by place(), hidraw3 belongs to 0003:0483:A26A.0005, below the interface
    // 1-1.4:1.0, below the USB device 1-1.4. That last folder name is the place.
    QTest::newRow("HID reader") << "/dev/hidraw3"
                                << "1-1.4";
    QTest::newRow("CDC-AT port") << "/dev/ttyACM0"
                                 << "1-1.2";
    // A bare port name must lead to the same place as its /dev path.
    QTest::newRow("port by its name") << "ttyACM0"
                                      << "1-1.2";
    // The path reads as bus 2, root port 1, then port 3 of the first hub and port 2 of the second.
    QTest::newRow("behind two hubs") << "/dev/ttyACM1"
                                     << "2-1.3.2";
    // ttyS0 has a class entry and a device link in the tree, but no USB device above it, so the
    // node itself is returned.
    QTest::newRow("not on USB") << "/dev/ttyS0"
                                << "/dev/ttyS0";
    QTest::newRow("no such node") << "/dev/hidraw9"
                                  << "/dev/hidraw9";
    QTest::newRow("a terminal") << "/dev/pts/4"
                                << "/dev/pts/4";
    // The last part of the path is "..", which as a file name would lead out of the class folder.
    // It must be answered with the node, not followed.
    QTest::newRow("a way out of the tree") << "/dev/.."
                                           << "/dev/..";
}

// The place comes from sysfs, here a tree of the same shape: each device
// node's class entry is a link into the devices, and its "device" a link up
// to the HID device or the USB interface; the USB device above that one is
// named by its port path.
void TestListing::place()
{
    QFETCH(QString, node);
    QFETCH(QString, place);

    // A fresh tree for each row, removed with its contents at the end of the function.
    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    const QDir root(sys.path());
    // node name, its class, the folder of its device below devices/
    const struct {
        const char *name;
        const char *deviceClass;
        const char *device;
    } nodes[] = {
        {"hidraw3", "hidraw",
         "pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0/0003:0483:A26A.0005"},
        {"ttyACM0", "tty", "pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0"},
        {"ttyACM1", "tty", "pci0000:00/0000:00:14.0/usb2/2-1/2-1.3/2-1.3.2/2-1.3.2:1.0"},
        {"ttyS0", "tty", "platform/serial8250"},
    };
    for (const auto &entry : nodes) {
        const QString name = QLatin1String(entry.name);
        const QString deviceClass = QLatin1String(entry.deviceClass);
        // For ttyACM0 this gives
        // devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/tty/ttyACM0, relative to the
        // root of the tree.
        const QString own =
            QStringLiteral("devices/%1/%2/%3").arg(QLatin1String(entry.device), deviceClass, name);
        // Creates every parent folder too, so the USB levels above the interface exist for the
        // lookup to climb through.
        QVERIFY(root.mkpath(own));
        // QFile::link() creates no folders, so the class folder must exist first. For the second
        // and third tty this finds it in place and still succeeds.
        QVERIFY(root.mkpath(QStringLiteral("class/") + deviceClass));
        // A relative link target counts from the folder holding the link. From
        // .../1-1.2:1.0/tty/ttyACM0, two levels up is the interface 1-1.2:1.0.
        QVERIFY(
            QFile::link(QStringLiteral("../.."), root.filePath(own + QStringLiteral("/device"))));
        // Counted from class/tty, two levels up is the root of the tree, from where the devices
        // path leads on to the node's own folder.
        QVERIFY(QFile::link(QStringLiteral("../../") + own,
                            root.filePath(QStringLiteral("class/%1/%2").arg(deviceClass, name))));
    }

    QCOMPARE(devicePlace(node, sys.path()), place);
    // The two functions must agree: there is no USB port path exactly when devicePlace() falls
    // back to the node.
    QCOMPARE(usbPortPath(node, sys.path()).isEmpty(), place == node);
}

// The pattern is the serial number, or S/N when there is none, then the transport and the address
// in parentheses. Neither part is escaped.
void TestListing::displayName_data()
{
    QTest::addColumn<ReaderId>("id");
    QTest::addColumn<QString>("name");

    QTest::newRow("HID") << ReaderId::hid("A1B2C3", "/dev/hidraw3")
                         << "A1B2C3 (HID @ /dev/hidraw3)";
    QTest::newRow("HID without serial")
        << ReaderId::hid(QString(), "/dev/hidraw0") << "S/N (HID @ /dev/hidraw0)";
    // The literals are split because a hex escape takes every hex digit that follows: without the
    // break, the d of "draw" would be read as part of \xaf.
    QTest::newRow("HID path as UTF-8") << ReaderId::hid("S1", QByteArray("/dev/h\xc3\xaf"
                                                                         "draw"))
                                       << QString::fromUtf8("S1 (HID @ /dev/h\xc3\xaf"
                                                            "draw)");
    QTest::newRow("HID libusb path") << ReaderId::hid("S1", "1-2:1.0") << "S1 (HID @ 1-2:1.0)";
    QTest::newRow("CDC-AT") << ReaderId::port("ttyACM0", "A1B2C3") << "A1B2C3 (CDC-AT @ ttyACM0)";
    QTest::newRow("CDC-AT without serial") << ReaderId::port("COM3") << "S/N (CDC-AT @ COM3)";
    QTest::newRow("CDC-AT device path")
        << ReaderId::port("/dev/pts/7") << "S/N (CDC-AT @ /dev/pts/7)";
    QTest::newRow("serial with spaces")
        << ReaderId::port("ttyACM0", "AB CD") << "AB CD (CDC-AT @ ttyACM0)";
    // Guards against filling in the name with one arg() after another: a serial of "%2" inserted
    // first would then be replaced by the address.
    QTest::newRow("percent signs stay as they are")
        << ReaderId::port("tty%1", "%2") << "%2 (CDC-AT @ tty%1)";
    // The name holds two transport parts, so it cannot be read back without ambiguity.
    // nameOpensTheReaderThatShowedIt() tests what that means for connecting.
    QTest::newRow("serial that looks like a name")
        << ReaderId::hid("X (HID @ /dev/a)", "/dev/hidraw1")
        << "X (HID @ /dev/a) (HID @ /dev/hidraw1)";
}

void TestListing::displayName()
{
    QFETCH(ReaderId, id);
    QFETCH(QString, name);
    QCOMPARE(readerDisplayName(id), name);
}

// Each name is a near miss of a listed one or, as noted below, a listed one that cannot be opened.
void TestListing::refusedNamesOpenNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no parenthesised part") << "A1B2C3";
    QTest::newRow("unknown transport") << "A1B2C3 (USB @ /dev/hidraw0)";
    // The name must match as a whole; beginning with a listed name is not enough.
    QTest::newRow("listed name with text after it") << "A1B2C3 (HID @ /dev/hidraw0) x";
    QTest::newRow("a path not listed") << "A1B2C3 (HID @ /dev/hidraw9)";
    QTest::newRow("a transport not listed") << "A1B2C3 (CDC-AT @ /dev/hidraw0)";
    // Listed, but HID readers are opened by serial number.
    QTest::newRow("HID without serial") << "S/N (HID @ /dev/hidraw1)";
    // The listing shows this reader with S/N, so a name with nothing before the parenthesis is not
    // one it offered.
    QTest::newRow("HID with empty serial") << " (HID @ /dev/hidraw1)";
}

void TestListing::refusedNamesOpenNothing()
{
    QFETCH(QString, name);
    FakeHidAccess access;
    access.entries = {hidEntry("/dev/hidraw0", "A1B2C3"), hidEntry("/dev/hidraw1", QString())};
    FakePortProvider provider;
    TAVRIXConfig window;
    window.setHidAccess(&access);
    window.setSerialPortProvider(&provider);
    DialogCatcher catcher;
    // Confirms first that both readers are on offer, so a later refusal is not simply due to an
    // empty list. The extra parentheses keep the comma inside the braces from splitting the
    // macro's arguments.
    QCOMPARE(window.enumerateDevices(),
             (QStringList{"A1B2C3 (HID @ /dev/hidraw0)", "S/N (HID @ /dev/hidraw1)"}));

    // The checks that follow cover both transports: no HID open was tried, the serial port stayed
    // closed, no connection is reported and no message box came up.
    QVERIFY(!window.connectDevice(name));
    QVERIFY(access.openedSerials.isEmpty());
    QVERIFY(!window.serialPort()->isOpen());
    QCOMPARE(window.transportKind(), -1);
    QVERIFY(catcher.boxes.isEmpty());
}

// Two paths share one serial and the window offers the first. What reaches open() is the serial
// number alone, so the path in the name serves to pick the entry, not to address the device.
void TestListing::hidReaderIsOpenedBySerialNotPath()
{
    FakeHidAccess access;
    access.entries = {hidEntry("/dev/hidraw7", "A1B2C3"), hidEntry("/dev/hidraw8", "A1B2C3")};
    FakePortProvider provider;
    TAVRIXConfig window;
    window.setHidAccess(&access);
    window.setSerialPortProvider(&provider);
    QCOMPARE(window.enumerateDevices(), QStringList{"A1B2C3 (HID @ /dev/hidraw7)"});
    // The fake cannot open anything: the name is refused after one attempt.
    QVERIFY(!window.connectDevice(QStringLiteral("A1B2C3 (HID @ /dev/hidraw7)")));
    // One element means one attempt: the second path with the same serial is not tried after the
    // first fails.
    QCOMPARE(access.openedSerials, QStringList{QStringLiteral("A1B2C3")});
    QCOMPARE(window.transportKind(), -1);
}

// The readers and ports are made so that one name can be mistaken for another. The column "chosen"
// is an index into the names, "opened" an index into the HID readers.
void TestListing::nameOpensTheReaderThatShowedIt_data()
{
    QTest::addColumn<QList<HidReaderRow>>("readers");
    QTest::addColumn<QList<SerialPortEntry>>("ports");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("chosen");
    // The HID reader that must be the one opened; -1: none at all.
    QTest::addColumn<int>("opened");

    // The first reader's serial number is exactly the name the second one shows: serial X at
    // /dev/a gives "X (HID @ /dev/a)".
    const QList<HidReaderRow> lookAlike = {{"X (HID @ /dev/a)", "sim-hid-1"}, {"X", "/dev/a"}};
    // Cutting the first name at its first " (HID @ " would give serial X and open the wrong
    // reader; a chosen name has to be matched against what was listed.
    const QStringList lookAlikeNames = {"X (HID @ /dev/a) (HID @ sim-hid-1)", "X (HID @ /dev/a)"};
    QTest::newRow("serial that looks like another reader's name")
        << lookAlike << QList<SerialPortEntry>() << lookAlikeNames << 0 << 0;
    QTest::newRow("the reader that name looks like")
        << lookAlike << QList<SerialPortEntry>() << lookAlikeNames << 1 << 1;
    // Read back as a display name, the port's name would be an HID reader
    // with the serial number "S/N (CDC-AT @ x".
    QTest::newRow("port named like the tail of an HID name")
        << QList<HidReaderRow>{{"S/N (CDC-AT @ x", "sim-hid-1"}}
        << QList<SerialPortEntry>{portEntry("x (HID @ sim-hid-2", QString())}
        << QStringList{"S/N (CDC-AT @ x (HID @ sim-hid-1)", "S/N (CDC-AT @ x (HID @ sim-hid-2)"}
        << 1 << -1;
    // Two readers that show one name: which one was meant cannot be told.
    QTest::newRow("two readers showing one name")
        << QList<HidReaderRow>{{"X (HID @ /dev/a)", "b"}, {"X", "/dev/a) (HID @ b"}}
        << QList<SerialPortEntry>()
        << QStringList{"X (HID @ /dev/a) (HID @ b)", "X (HID @ /dev/a) (HID @ b)"} << 0 << -1;
}

void TestListing::nameOpensTheReaderThatShowedIt()
{
    QFETCH(QList<HidReaderRow>, readers);
    QFETCH(QList<SerialPortEntry>, ports);
    QFETCH(QStringList, names);
    QFETCH(int, chosen);
    QFETCH(int, opened);

    // Unlike FakeHidAccess this one can open its readers, and each keeps the reports it received,
    // which shows who was really addressed.
    SimulatedHidAccess access;
    for (const HidReaderRow &row : readers)
        access.addReader(QStringLiteral("2.9m"), row.serial, row.path);
    FakePortProvider provider;
    provider.ports = ports;
    DialogCatcher catcher;
    auto window = std::make_unique<TAVRIXConfig>();
    window->setHidAccess(&access);
    window->setSerialPortProvider(&provider);
    QCOMPARE(window->enumerateDevices(), names);

    // The row that chooses a port expects false as well, since the made-up port cannot be opened;
    // what matters there is that the HID reader stays untouched.
    QCOMPARE(window->connectDevice(names.at(chosen)), opened >= 0);
    // Checks every reader, not just the expected one. With opened 0 and two readers, the first
    // must have received something and the second nothing; with -1 none may have received a
    // report.
    for (int i = 0; i < readers.size(); ++i)
        QCOMPARE(access.reader(i)->receivedReports().isEmpty(), i != opened);
    // A refused name must leave no handle open, and an accepted one exactly one.
    QCOMPARE(access.openHandles(), opened >= 0 ? 1 : 0);
    window.reset();
}

void TestListing::windowAndToolListTheSameReaders_data()
{
    QTest::addColumn<QVector<HidDeviceInfo>>("hid");
    QTest::addColumn<QList<SerialPortEntry>>("ports");
    // tavrixctl lists every reader that shares a serial number; the window
    // offers the first of them only.
    QTest::addColumn<bool>("sharedSerial");

    // After the repeated hidraw0, the foreign hidraw2 and ttyUSB0 and COM1 are dropped, seven
    // names remain: three over HID and four over CDC-AT. A1 is there twice, once for each
    // transport.
    QTest::newRow("a mixed set") << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", "A1"),
                                                           hidEntry("/dev/hidraw0", "A1"),
                                                           hidEntry("/dev/hidraw1", QString()),
                                                           hidEntry("/dev/hidraw2", "M1", "Other"),
                                                           hidEntry("/dev/hidraw3", "H2")}
                                 << QList<SerialPortEntry>{portEntry("ttyACM0", "A1"),
                                                           portEntry("COM1", "C9"),
                                                           portEntry("ttyACM1", QString()),
                                                           portEntry("ttyACM2", QString()),
                                                           portEntry("ttyUSB0", "Y", 0x0403,
                                                                     readerProduct),
                                                           portEntry("ttyACM3", "C3")}
                                 << false;
    // The window offers two names, S on hidraw0 and P on ttyACM0, while tavrixctl lists all four.
    QTest::newRow("serial numbers shared")
        << QVector<HidDeviceInfo>{hidEntry("/dev/hidraw0", "S"), hidEntry("/dev/hidraw1", "S")}
        << QList<SerialPortEntry>{portEntry("ttyACM0", "P"), portEntry("ttyACM1", "P")} << true;
}

// Both faces stand on one listing: the readers tavrixctl lists, each with the
// interface it is also reachable over, are the readers the window offers.
void TestListing::windowAndToolListTheSameReaders()
{
    QFETCH(QVector<HidDeviceInfo>, hid);
    QFETCH(QList<SerialPortEntry>, ports);
    QFETCH(bool, sharedSerial);

    FakeHidAccess access;
    access.entries = hid;
    FakePortProvider provider;
    provider.ports = ports;
    TAVRIXConfig window;
    window.setHidAccess(&access);
    window.setSerialPortProvider(&provider);
    QStringList offered = window.enumerateDevices();

    QString out;
    QString err;
    // A QTextStream on a QString writes straight into it, so out can be parsed after the call
    // without a flush.
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // The tool gets the same two fakes as the window, so any difference in the lists comes from
    // how each handles the listing.
    CtlSystem system;
    system.hidAccess = &access;
    system.portProvider = &provider;
    QCOMPARE(runCtl({"list", "--json"}, outStream, errStream, system), 0);
    // Any word other than "hid" is taken as CDC-AT.
    const auto transport = [](const QJsonValue &word) {
        return word.toString() == QLatin1String("hid") ? ReaderTransport::Hid
                                                       : ReaderTransport::CdcAt;
    };
    // The two factories take their arguments in opposite order: hid() wants the serial first,
    // port() the port name. A serial that is not a JSON string becomes an empty QString, which is
    // then shown as S/N.
    const auto id = [](ReaderTransport transport, const QJsonValue &serial,
                       const QJsonValue &path) {
        return transport == ReaderTransport::Hid
                   ? ReaderId::hid(serial.toString(), path.toString().toUtf8())
                   : ReaderId::port(path.toString(), serial.toString());
    };
    QStringList listed;
    // Output that is not valid JSON, or has no "readers", ends up as an empty array here and fails
    // the comparisons below.
    const QJsonArray readers =
        QJsonDocument::fromJson(out.toUtf8()).object().value(QLatin1String("readers")).toArray();
    for (const QJsonValue &value : readers) {
        const QJsonObject reader = value.toObject();
        // The names are rebuilt from the JSON fields with the same function displayName() tests,
        // so the two lists can be compared as text.
        listed << readerDisplayName(
            id(transport(reader["transport"]), reader["serial"], reader["path"]));
        // One reader object can stand for two names: the second interface has its own transport
        // and path but shares the serial number.
        if (reader.contains("alsoOver"))
            listed << readerDisplayName(
                id(transport(reader["alsoOver"]), reader["serial"], reader["alsoPath"]));
    }
    // Without this, two empty lists would count as agreement.
    QVERIFY(!offered.isEmpty());
    // The tool reports a reader's second interface along with the reader, while the window lists
    // HID readers first and ports after them. Sorting leaves only the content to compare.
    std::sort(offered.begin(), offered.end());
    std::sort(listed.begin(), listed.end());
    if (!sharedSerial) {
        QCOMPARE(offered, listed);
        return;
    }
    // With shared serial numbers the window's list must be strictly shorter, and the loop below
    // checks that it adds no name the tool does not know.
    QVERIFY(offered.size() < listed.size());
    // qAsConst keeps the range loop from detaching the list. The message of the failing check is
    // the missing name.
    for (const QString &name : qAsConst(offered))
        QVERIFY2(listed.contains(name), qPrintable(name));
}

// QTEST_MAIN supplies main() and the application object the window needs. The moc file is included
// after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestListing)
#include "tst_listing.moc"
