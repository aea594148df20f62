// The devices chosen for the program's two port names.
#include "portchoice.h"

#include "portcatalog.h"

#include <utility>

namespace darni::link {

namespace {
const QString kPortCom1 = QStringLiteral("Port_COM1");
const QString kPortCom2 = QStringLiteral("Port_COM2");
} // namespace

PortChoice readPortChoice(const QSettings& settings)
{
    // A missing key reads as an empty string, which means the platform's own device.
    return {settings.value(kPortCom1).toString(), settings.value(kPortCom2).toString()};
}

void writePortChoice(QSettings& settings, const PortChoice& choice)
{
    // An empty device is removed rather than stored, so the key reads back as absent.
    for (const auto& [key, device] : {std::pair{kPortCom1, choice.com1}, std::pair{kPortCom2, choice.com2}}) {
        if (device.isEmpty())
            settings.remove(key);
        else
            settings.setValue(key, device);
    }
    // sync() writes at once, so another program reading the same settings sees the choice.
    settings.sync();
}

PortNameMap chosenPortNames(const QSettings& settings)
{
    const PortChoice choice = readPortChoice(settings);
    return PortNameMap::forThisPlatform(choice.com1, choice.com2);
}

QStringList portsToSearch(const PortChoice& choice)
{
    // Any device named for either port, by the choice or by the environment, turns the search off.
    const bool chosen = !choice.com1.isEmpty() || !choice.com2.isEmpty() ||
                        !environmentDevice(com1PortName()).isEmpty() || !environmentDevice(com2PortName()).isEmpty();
    if (chosen)
        return {};
    const PortNameMap names = PortNameMap::forThisPlatform();
    // Excluded are the platform's default devices for the two names, which were the ones just
    // asked when nothing was chosen.
    return otherSerialDevices({names.deviceFor(com1PortName()), names.deviceFor(com2PortName())});
}

} // namespace darni::link
