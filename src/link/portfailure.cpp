// Why a serial port could not be used.
#include "portfailure.h"

#include "portnames.h"

#include "files/fileerror.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace darni::link {

namespace {
// Debian, Ubuntu and Fedora give serial devices to this group; others name theirs on the device.
const QString kUsualSerialGroup = QStringLiteral("dialout");

// access() checks the file's rights for this user. When they allow reading and writing, a refusal
// reported by the port library is taken to mean another holder.
bool userMayOpen(const QString& device)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(device);
    // Windows has no per-user rights on COM ports: a refusal there means another program has it.
    return true;
#endif
}

// Programs that take a serial port of their own accord, what they do, where they are installed, and
// the command that stops them.
struct PortHolder
{
    // The sentence telling what the program does.
    const char16_t* whatItDoes;
    // Either path counts as installed.
    std::array<const char*, 2> installedAs;
    const char16_t* stopCommand;
};

// clang-format off
constexpr PortHolder kPortHolders[] = {
    {u"служба модемов ModemManager опрашивает каждый новый порт, принимая его за модем",
     {"/usr/sbin/ModemManager", "/usr/bin/ModemManager"}, u"sudo systemctl disable --now ModemManager"},
    {u"драйвер брайлевских дисплеев brltty забирает себе переходники USB–COM, и порт пропадает сразу "
     u"после подключения",
     {"/usr/bin/brltty", "/bin/brltty"}, u"sudo apt remove brltty"},
};
// clang-format on

QString portAndDevice(const QString& portName, const QString& device)
{
    const QString shown = shownPortName(portName);
    // The device is added in parentheses only when it differs from the name shown.
    return shown == device ? shown : shown + QStringLiteral(" (") + device + QLatin1Char(')');
}
} // namespace

QString likelyPortHolders(const std::function<bool(const QString&)>& installed)
{
    QStringList named;
    for (const PortHolder& holder : kPortHolders) {
        // `installed` is passed in, so a caller can test with any predicate instead of the file
        // system.
        const bool present = std::any_of(holder.installedAs.begin(), holder.installedAs.end(),
                                         [&](const char* path) { return installed(QString::fromLatin1(path)); });
        if (present)
            named << QStringLiteral("%1 (остановить: \"%2\")")
                         .arg(QString::fromUtf16(holder.whatItDoes), QString::fromUtf16(holder.stopCommand));
    }
    // When no holder is found, the result is empty and callers add nothing to their sentence.
    if (named.isEmpty())
        return {};
    return QStringLiteral("Порт может занимать не только открытая программа: ") + named.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

PortFailure classifyOpenFailure(const QString& device, bool missing, bool deniedByTheSystem)
{
    // A missing device wins over everything else. A failure not reported as a denial is Other,
    // whatever the file rights are.
    if (missing)
        return PortFailure::NoSuchDevice;
    if (!deniedByTheSystem)
        return PortFailure::Other;
    // A denial on a device this user may read and write is Busy; otherwise it is NoPermission.
    return userMayOpen(device) ? PortFailure::Busy : PortFailure::NoPermission;
}

QString deviceGroup(const QString& device)
{
    // An empty group means QFileInfo could not tell the owner group.
    const QString group = QFileInfo(device).group();
    return group.isEmpty() ? QString() : group;
}

QString portFailureText(PortFailure failure, const QString& portName, const QString& device, const QString& systemText)
{
    // The holder sentence is added only on Linux, and the installed programs are looked up again
    // on every call.
    const auto withHolders = [](const QString& text) {
#ifdef Q_OS_LINUX
        const QString holders = likelyPortHolders([](const QString& path) { return QFileInfo::exists(path); });
        return holders.isEmpty() ? text : text + QLatin1Char(' ') + holders;
#else
        return text;
#endif
    };
    const QString port = portAndDevice(portName, device);
    switch (failure) {
    case PortFailure::None:
        return {};
    case PortFailure::NoSuchDevice:
        return QStringLiteral("Порт %1: такого устройства нет. Проверьте, что переходник прибора подключён, "
                              "или выберите его порт в меню \"Сервис → Порт прибора…\".")
            .arg(port);
    case PortFailure::NoPermission: {
#ifdef Q_OS_LINUX
        const QString found = deviceGroup(device);
        // An unknown group or "root" falls back to "dialout". Any other group is named as found,
        // so "uucp" gives "sudo usermod -aG uucp $USER".
        const QString group = found.isEmpty() || found == QStringLiteral("root") ? kUsualSerialGroup : found;
        return QStringLiteral("Порт %1: нет прав на его открытие — пользователь не входит в группу \"%2\". "
                              "Выполните команду \"sudo usermod -aG %2 $USER\" и войдите в систему заново.")
            .arg(port, group);
#else
        return QStringLiteral("Порт %1: нет прав на его открытие.").arg(port);
#endif
    }
    case PortFailure::Busy:
        return withHolders(QStringLiteral("Порт %1 занят другой программой. Закройте её и повторите.").arg(port));
    case PortFailure::DeviceGone:
        return withHolders(QStringLiteral("Порт %1: устройство отключилось во время передачи. Проверьте кабель и "
                                          "переходник и повторите.")
                               .arg(port));
    case PortFailure::Other:
        // The system's text is passed through russianSystemMessage before it is quoted.
        return QStringLiteral("Порт %1 не открывается: %2.").arg(port, files::russianSystemMessage(systemText));
    }
    // This is reached only for a value outside the enumeration.
    return {};
}

} // namespace darni::link
