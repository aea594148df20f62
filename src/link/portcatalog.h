// The serial ports this computer has, as the port dialog lists them.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace darni::link {

struct SerialPortDescription
{
    QString device;       // what the program opens: "/dev/ttyUSB0", "COM3"
    QString name;         // the system's short name: "ttyUSB0", "COM3"
    QString description;  // "USB-Serial Controller", where known
    QString manufacturer; // "Prolific Technology Inc.", where known
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber; // the USB adapter's own serial number, where it has one
    // A name of the device that survives a replug ("/dev/serial/by-id/usb-Prolific_…-port0", a link
    // the system makes for each USB adapter by its vendor, product and serial); empty where none.
    QString stableName;

    bool operator==(const SerialPortDescription&) const = default;
};

// Where Linux keeps its links to USB serial adapters by their identity.
QString stableNamesFolder(); // "/dev/serial/by-id"

// The ports the system knows now, by device name, each with its stable name from `stableNames`.
std::vector<SerialPortDescription> systemSerialPorts(const QString& stableNames = stableNamesFolder());

// The name in `stableNames` that links to `device`; empty when there is none.
QString stableNameOf(const QString& device, const QString& stableNames = stableNamesFolder());

// The devices of the system's ports but those in `tried`, each by its stable name where it has one:
// where "Создать" looks for the instrument when neither COM1 nor COM2 answered.
QStringList otherSerialDevices(const QStringList& tried);

// What the port dialog shows of a port beside its device: its description, its stable name and serial.
QString portDetails(const SerialPortDescription& port);

// "067B:2303" for a USB adapter; empty when the ids are not known.
QString usbIds(const SerialPortDescription& port);

} // namespace darni::link
