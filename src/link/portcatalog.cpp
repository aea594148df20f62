// The serial ports this computer has.
#include "portcatalog.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace darni::link {

namespace {
constexpr int kIdDigits = 4;
constexpr int kHexBase = 16;

// The id is padded to four upper-case hex digits: 0x67B becomes "067B".
QString hexId(quint16 id)
{
    return QStringLiteral("%1").arg(id, kIdDigits, kHexBase, QLatin1Char('0')).toUpper();
}
} // namespace

QString stableNamesFolder()
{
    return QStringLiteral("/dev/serial/by-id");
}

QString stableNameOf(const QString& device, const QString& stableNames)
{
    // canonicalFilePath resolves links and is empty for a device that does not exist, so such a
    // device gets no stable name.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QDir folder(stableNames);
    // QDir::System is needed to list the links, which point at device nodes rather than regular
    // files. Entries are sorted by name, so when several links reach one device, the
    // alphabetically first is returned.
    for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (link.isSymLink() && QFileInfo(link.absoluteFilePath()).canonicalFilePath() == target)
            return link.absoluteFilePath();
    }
    return {};
}

QStringList otherSerialDevices(const QStringList& tried)
{
    // Tried devices are compared by their resolved paths, so "/dev/serial/by-id/…" and the
    // "/dev/ttyUSB0" it links to count as the same port.
    QStringList triedTargets;
    for (const QString& device : tried)
        triedTargets << QFileInfo(device).canonicalFilePath();
    QStringList devices;
    for (const SerialPortDescription& port : systemSerialPorts()) {
        if (triedTargets.contains(QFileInfo(port.device).canonicalFilePath()))
            continue;
        // The stable name is preferred, so the device is found again after a replug renames it.
        devices << (port.stableName.isEmpty() ? port.device : port.stableName);
    }
    return devices;
}

QString portDetails(const SerialPortDescription& port)
{
    QStringList details;
    // The order is description, manufacturer, serial, stable name. A port with none of them gives
    // an empty string.
    if (!port.description.isEmpty())
        details << port.description;
    if (!port.manufacturer.isEmpty())
        details << port.manufacturer;
    if (!port.serialNumber.isEmpty())
        details << QStringLiteral("серийный № ") + port.serialNumber;
    if (!port.stableName.isEmpty())
        details << QStringLiteral("постоянное имя ") + port.stableName;
    return details.join(QStringLiteral(", "));
}

std::vector<SerialPortDescription> systemSerialPorts(const QString& stableNames)
{
    std::vector<SerialPortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortDescription port;
        port.device = info.systemLocation();
        port.name = info.portName();
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        // An id the system does not report stays nullopt, which makes usbIds() empty.
        if (info.hasVendorIdentifier())
            port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.productId = info.productIdentifier();
        port.serialNumber = info.serialNumber();
        port.stableName = stableNameOf(port.device, stableNames);
        ports.push_back(std::move(port));
    }
    // Devices are sorted as plain strings, so "/dev/ttyS10" comes before "/dev/ttyS2".
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.device < b.device; });
    return ports;
}

QString usbIds(const SerialPortDescription& port)
{
    // Both ids are needed; one alone gives nothing.
    if (!port.vendorId || !port.productId)
        return {};
    return hexId(*port.vendorId) + QLatin1Char(':') + hexId(*port.productId);
}

} // namespace darni::link
