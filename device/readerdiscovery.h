#pragma once

#include <QObject>
#include <memory>

class HidAccess;
class SerialPortProvider;

// Tells when readers are plugged in or pulled out, so that nobody lists the
// readers over and over to find out. The faces get it injected next to the
// HID and serial port seams: the system's from createReaderDiscovery(), a
// simulated one from SimulatedReaderSet::discovery().
class ReaderDiscovery : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ReaderDiscovery() override;

signals:
    // The set of attached reader interfaces may have changed: list them again
    // with listReaderInterfaces(). A burst of changes (a reader brings several
    // devices, one per interface) comes as one signal, and a signal may come
    // when nothing a listing shows has changed.
    void readersChanged();
};

enum class DiscoveryMethod {
    // udev where it runs, else listing once a second.
    Automatic,
    // A udev monitor, even where no udev daemon announces its socket (it then
    // hears nothing); none when libudev cannot set one up.
    Udev,
    // Listing the readers through the seams once a second.
    Listing,
};

// The readers of this computer: a udev monitor of the hidraw and tty devices
// whose USB device has the readers' vendor and product id, read as its socket
// becomes readable. Where udev is not there (another platform, a container
// without a udev daemon), the readers are listed through the two seams once a
// second and readersChanged() comes when the listing differs; a tavrix.discovery
// debug message says so. The seams must outlive the discovery. Null only for
// DiscoveryMethod::Udev when udev cannot be used.
std::unique_ptr<ReaderDiscovery>
createReaderDiscovery(HidAccess *hidAccess, SerialPortProvider *portProvider,
                      DiscoveryMethod method = DiscoveryMethod::Automatic);
