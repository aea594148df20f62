// Whole transfers through the real serial port driver, from ornak-sim on a pseudo-terminal.
#include "link/portnames.h"
#include "link/serialportdriver.h"
#include "link/transfersession.h"
#include "support/qtprinters.h"
#include "support/simulatorprocess.h"
#include "transfer/transferfile.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace darni;
using link::TransferSession;
using Status = TransferSession::Status;
using darni::testing::SimulatorProcess;

namespace {

// The 800 ms timeout appears in the expected "no instrument" cause as "0,8 с", so changing it
// changes that case's text as well.
constexpr int kAnswerTimeoutMs = 800;
constexpr int kWaitMs = 20000;

// What one finished run leaves behind. Status and message are the finished signal's two arguments,
// counters the last deviceInfoChanged text, and cause the session's failureCause(). Status starts
// as Cancelled so that a run which never finishes cannot read as Done.
struct Ending
{
    Status status = Status::Cancelled;
    QString message;
    QString counters;
    QString cause; // the lines under the message
};

class SerialTransfer : public ::testing::Test
{
protected:
    // A path inside the temporary directory that is never created, giving a port that fails to
    // open as a missing device.
    QString missingDevice() const { return m_dir.filePath(QStringLiteral("no-such-port")); }

    // Runs one whole session over a driver whose COM1 and COM2 map to the given devices. The
    // session writes into the fixture's m_buffer and m_received, so a test that calls this in a
    // loop reuses them, and later runs overwrite what earlier runs left. Whatever the outcome, the
    // port must be closed once finished has fired.
    Ending transfer(const QString& com1, const QString& com2)
    {
        link::SerialPortDriver port(link::PortNameMap::explicitDevices(com1, com2));
        TransferSession session(port, m_buffer, m_received);
        session.setAnswerTimeout(kAnswerTimeoutMs);
        Ending ending;
        // The third argument of deviceInfoChanged is the counters text; each emission overwrites
        // the last, so the final value stays.
        QObject::connect(&session, &TransferSession::deviceInfoChanged,
                         [&](const QString&, const QString&, const QString& c) { ending.counters = c; });
        QSignalSpy done(&session, &TransferSession::finished);
        session.start();
        EXPECT_TRUE(done.wait(kWaitMs));
        EXPECT_FALSE(port.isConnected());
        // Guarded so that a timed-out wait returns the default Ending instead of indexing an empty
        // spy.
        if (!done.isEmpty()) {
            ending.status = done.at(0).at(0).value<Status>();
            ending.message = done.at(0).at(1).toString();
            ending.cause = session.failureCause();
        }
        return ending;
    }

    std::vector<std::uint8_t> receivedImage() const { return bytesOf(m_image); }
    // Copies the image bytes into a vector so that gtest can compare and print them.
    static std::vector<std::uint8_t> bytesOf(const transfer::DeviceImage& image)
    {
        return {image.data(), image.data() + image.size()};
    }

    QTemporaryDir m_dir;
    link::ReceiveBuffer m_buffer;
    transfer::Transfer m_received;
    // References into m_received, so tests can read the header and image directly. They are
    // declared after m_received, so it is constructed before they bind to it.
    transfer::DeviceHeader& m_header = m_received.header;
    transfer::DeviceImage& m_image = m_received.image;
};

// Each case runs its own simulator, which dumps the image it served to a file. The received image
// and the header payload must equal that dump, and the counters text is the two record counts in
// the form " a/b", with a leading space.
TEST_F(SerialTransfer, TheImageArrivesByteForByte)
{
    // Either block may be empty: measurements taken only under the second dependence leave the first
    // block's count 0, and they must leave the instrument all the same.
    struct Case
    {
        QString records;
        QString counters;
    } const cases[] = {{QStringLiteral("12,500"), QStringLiteral(" 12/500")},
                       {QStringLiteral("0,216"), QStringLiteral(" 0/216")},
                       {QStringLiteral("7,0"), QStringLiteral(" 7/0")}};
    for (const auto& c : cases) {
        // Every case uses the same dump path; each simulator rewrites the file, and it is read
        // right after that case's transfer.
        const QString dump = m_dir.filePath(QStringLiteral("served.img"));
        SimulatorProcess sim({QStringLiteral("--full-speed"), QStringLiteral("--records"), c.records,
                              QStringLiteral("--dump-image"), dump});
        ASSERT_TRUE(sim.started());
        const Ending e = transfer(sim.device(), missingDevice());
        EXPECT_EQ(e.status, Status::Done) << c.records.toStdString() << ' ' << e.message.toStdString();
        EXPECT_EQ(e.counters, c.counters);
        const auto served = transfer::loadTransferFile(dump).transfer;
        EXPECT_EQ(m_image, served.image) << c.records.toStdString();
        EXPECT_EQ(m_header.payload, served.header.payload);
    }
}

// COM1 is either missing or silent, and the instrument is on COM2. Both runs must end Done, so the
// session goes on to COM2 after either kind of COM1 failure.
TEST_F(SerialTransfer, TheInstrumentOnCom2IsFoundAfterCom1)
{
    SimulatorProcess silent({QStringLiteral("--silent")});
    SimulatorProcess sim({QStringLiteral("--full-speed")});
    ASSERT_TRUE(silent.started() && sim.started());
    for (const QString& com1 : {missingDevice(), silent.device()}) {
        const Ending e = transfer(com1, sim.device());
        EXPECT_EQ(e.status, Status::Done) << com1.toStdString() << ' ' << e.message.toStdString();
    }
}

// Each case adds one fault flag to "--full-speed", and COM2 is missing throughout. The cause is
// checked with contains(), so the cases with an empty cause in effect check only status and
// message, since any text contains an empty string.
TEST_F(SerialTransfer, FailuresOverTheLine)
{
    struct Case
    {
        const char* what;
        QStringList arguments;
        Status status;
        QString message;
        QString cause; // what the lines under the message say
    } const cases[] = {
        {"no instrument",
         {QStringLiteral("--silent")},
         Status::NoInstrument,
         TransferSession::notFoundMessage(),
         QStringLiteral("Порт COM1: прибор не ответил за 0,8 с.")},
        {"another device",
         {QStringLiteral("--device-type"), QStringLiteral("15")},
         Status::WrongDevice,
         TransferSession::wrongDeviceMessage(),
         {}},
        {"header checksum",
         {QStringLiteral("--bad-checksum"), QStringLiteral("header")},
         Status::HeaderChecksum,
         TransferSession::transferErrorMessage(),
         QStringLiteral("Контрольная сумма кадра сведений о приборе не сошлась")},
        {"memory checksum",
         {QStringLiteral("--bad-checksum"), QStringLiteral("memory")},
         Status::MemoryChecksum,
         TransferSession::transferErrorMessage(),
         QStringLiteral("Контрольная сумма кадра памяти прибора не сошлась")},
        {"no data", {QStringLiteral("--no-data")}, Status::NoData, TransferSession::noDataMessage(), {}},
        {"'P' without 'S'",
         {QStringLiteral("--end-without-start")},
         Status::HeaderChecksum,
         TransferSession::transferErrorMessage(),
         QStringLiteral("пришел без начала")},
    };
    for (const auto& c : cases) {
        // A frame end without its start is reported under the HeaderChecksum status, told apart
        // from a true checksum failure only by its cause text.
        SimulatorProcess sim(QStringList{QStringLiteral("--full-speed")} + c.arguments);
        ASSERT_TRUE(sim.started()) << c.what;
        const Ending e = transfer(sim.device(), missingDevice());
        EXPECT_EQ(e.status, c.status) << c.what;
        EXPECT_EQ(e.message, c.message) << c.what;
        EXPECT_TRUE(e.cause.contains(c.cause)) << c.what << ": " << e.cause.toStdString();
    }
    // m_header is shared by all six cases, and the check runs once after the loop over them.
    EXPECT_EQ(m_header.deviceType, 1) << "the last header that passed its checksum";
}

// The simulator restarts the exchange partway through the memory phase. The session must still end
// Done with an image equal to the dump, so nothing from the interrupted attempt may remain in the
// result.
TEST_F(SerialTransfer, ARestartInTheMemoryPhaseRunsTheExchangeAgain)
{
    const QString dump = m_dir.filePath(QStringLiteral("served.img"));
    SimulatorProcess sim(
        {QStringLiteral("--full-speed"), QStringLiteral("--restart-in-memory"), QStringLiteral("--dump-image"), dump});
    ASSERT_TRUE(sim.started());
    const Ending e = transfer(sim.device(), missingDevice());
    EXPECT_EQ(e.status, Status::Done) << e.message.toStdString();
    EXPECT_EQ(receivedImage(), bytesOf(transfer::loadTransferFile(dump).transfer.image));
}

TEST_F(SerialTransfer, CancelDuringTheMemoryFrameClosesThePort)
{
    // Without "--full-speed" the simulator paces its output, so a 100/100 transfer is still
    // running when the cancel arrives.
    SimulatorProcess sim({QStringLiteral("--records"), QStringLiteral("100,100")}); // paced: about 20 s
    ASSERT_TRUE(sim.started());
    link::SerialPortDriver port(link::PortNameMap::explicitDevices(sim.device(), missingDevice()));
    TransferSession session(port, m_buffer, m_received);
    QSignalSpy status(&session, &TransferSession::statusChanged);
    QSignalSpy done(&session, &TransferSession::finished);
    session.start();
    // The second statusChanged emission marks the start of the memory phase; waiting for it and
    // then 300 ms more puts the cancel inside the memory frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.size() >= 2; }, kWaitMs)) << "the memory phase began";
    QTest::qWait(300);
    session.cancel();
    // The size is checked with no wait, so finished must already have been emitted by the time
    // cancel() returns.
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).at(0).value<Status>(), Status::Cancelled);
    EXPECT_FALSE(port.isConnected());

    // The port can be had again at once: the next transfer starts afresh.
    QSignalSpy again(&session, &TransferSession::statusChanged);
    // A new spy, since the old one already holds at least two emissions. Seeing two again shows
    // that the second run on the same session and port reached the memory phase.
    session.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.size() >= 2; }, kWaitMs));
    session.cancel();
}

// The session announces the expected length once through expectedLengthKnown, and the last
// progress value must equal it when the run ends Done.
TEST_F(SerialTransfer, TheProgressRangeIsTheAnnouncedMemoryFrame)
{
    SimulatorProcess sim({QStringLiteral("--full-speed"), QStringLiteral("--records"), QStringLiteral("30,7")});
    ASSERT_TRUE(sim.started());
    link::SerialPortDriver port(link::PortNameMap::explicitDevices(sim.device(), missingDevice()));
    TransferSession session(port, m_buffer, m_received);
    QSignalSpy range(&session, &TransferSession::expectedLengthKnown);
    QSignalSpy progress(&session, &TransferSession::progressChanged);
    QSignalSpy done(&session, &TransferSession::finished);
    session.start();
    ASSERT_TRUE(done.wait(kWaitMs));
    ASSERT_EQ(done.at(0).at(0).value<Status>(), Status::Done);
    ASSERT_EQ(range.size(), 1);
    // 'S', two characters per byte of the image and its checksum, 'P': the bar ends full.
    const int total = range.at(0).at(0).toInt();
    // For example, an image of 100 bytes gives 2 + 2 × 100 = 202.
    EXPECT_EQ(total, static_cast<int>(2 + 2 * m_image.size()));
    EXPECT_EQ(progress.last().at(0).toInt(), total);
}

// COM1 maps to a missing path, and COM2 to a device that another driver object in this process
// already holds open. The cause then has one line per port, in COM order: missing first, busy
// second.
TEST_F(SerialTransfer, APortThatCannotBeUsedIsNamedWithItsCause)
{
    SimulatorProcess sim({QStringLiteral("--silent")});
    ASSERT_TRUE(sim.started());
    // Another program holding the port: here a second port object of this process.
    link::SerialPortDriver holder(link::PortNameMap::explicitDevices(sim.device(), {}));
    holder.connectPort();
    ASSERT_TRUE(holder.isConnected());

    link::SerialPortDriver port(link::PortNameMap::explicitDevices(missingDevice(), sim.device()));
    TransferSession session(port, m_buffer, m_received);
    session.setAnswerTimeout(kAnswerTimeoutMs);
    QSignalSpy done(&session, &TransferSession::finished);
    session.start();
    ASSERT_TRUE(done.wait(kWaitMs));
    // The user-facing message remains the not-found one even though the causes show that neither
    // port could be opened.
    EXPECT_EQ(done.at(0).at(1).toString(), TransferSession::notFoundMessage()) << "the message stays";
    const QStringList causes = session.failureCause().split(QLatin1Char('\n'));
    ASSERT_EQ(causes.size(), 2);
    EXPECT_TRUE(causes[0].startsWith(QStringLiteral("Порт COM1 (") + missingDevice())) << causes[0].toStdString();
    EXPECT_TRUE(causes[0].contains(QStringLiteral("такого устройства нет"))) << causes[0].toStdString();
    EXPECT_TRUE(causes[1].contains(QStringLiteral("занят другой программой"))) << causes[1].toStdString();
    EXPECT_EQ(port.failure(), link::PortFailure::Busy);

    // Once the other program lets go, nothing stands in the way.
    holder.disconnectPort();
    // The name may be changed here because the port is closed. Reconnecting after the holder lets
    // go must reset failure() to None and clear failureText().
    port.setPortName(link::com2PortName());
    port.connectPort();
    EXPECT_TRUE(port.isConnected());
    EXPECT_EQ(port.failure(), link::PortFailure::None);
    EXPECT_TRUE(port.failureText().isEmpty());
}

TEST_F(SerialTransfer, AnInstrumentThatGoesAwayEndsTheTransferWithTheCause)
{
    // Held in a unique_ptr so that the simulator can be destroyed in the middle of the transfer.
    auto sim = std::make_unique<SimulatorProcess>(QStringList{QStringLiteral("--records"), QStringLiteral("100,100")});
    ASSERT_TRUE(sim->started());
    link::SerialPortDriver port(link::PortNameMap::explicitDevices(sim->device(), missingDevice()));
    TransferSession session(port, m_buffer, m_received);
    QSignalSpy status(&session, &TransferSession::statusChanged);
    QSignalSpy done(&session, &TransferSession::finished);
    session.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.size() >= 2; }, kWaitMs)) << "the memory phase began";
    sim.reset(); // the far end of the line closes, as when an adapter is pulled out
    ASSERT_TRUE(done.wait(kWaitMs)) << "the transfer does not wait for ever";
    // Losing the line ends the run with PortLost and the generic transfer-error message; the
    // specific cause goes only into failureCause().
    EXPECT_EQ(done.at(0).at(0).value<Status>(), Status::PortLost);
    EXPECT_EQ(done.at(0).at(1).toString(), TransferSession::transferErrorMessage());
    EXPECT_TRUE(session.failureCause().contains(QStringLiteral("отключилось"))) << session.failureCause().toStdString();
    EXPECT_FALSE(port.isConnected());
}

// portFailureText takes the failure, the port name, the device and an optional system text. Every
// cause except None starts with "Порт COM2 (/dev/ttyUSB0)", and Other quotes the system text, here
// "сбой".
TEST(PortFailureText, EachCauseSaysWhatToDo)
{
    using link::PortFailure;
    const QString device = QStringLiteral("/dev/ttyUSB0");
    struct Case
    {
        PortFailure failure;
        const char16_t* says;
    } const cases[] = {
        {PortFailure::NoSuchDevice, u"такого устройства нет"},
        {PortFailure::NoPermission, u"нет прав"},
        {PortFailure::Busy, u"занят другой программой"},
        {PortFailure::DeviceGone, u"отключилось во время передачи"},
        {PortFailure::Other, u"не открывается: сбой"},
    };
    for (const auto& c : cases) {
        const QString text = link::portFailureText(c.failure, link::com2PortName(), device, QStringLiteral("сбой"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Порт COM2 (/dev/ttyUSB0)"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf16(c.says))) << text.toStdString();
    }
    // The system's English text of a failure reaches the user as its Russian cause.
    EXPECT_TRUE(link::portFailureText(PortFailure::Other, device, device, QStringLiteral("No such device or address"))
                    .contains(QStringLiteral("устройство не отвечает или не подключено")));
#ifdef Q_OS_LINUX
    // On Linux the no-permission text carries the command that adds the user to the dialout group.
    EXPECT_TRUE(link::portFailureText(PortFailure::NoPermission, device, device)
                    .contains(QStringLiteral("sudo usermod -aG dialout $USER")));
#endif
    // None yields an empty text, so callers can test isEmpty() to tell whether there is anything
    // to show.
    EXPECT_TRUE(link::portFailureText(PortFailure::None, device, device).isEmpty());
}

// likelyPortHolders takes a predicate that says whether a path exists. Each case makes a different
// set of paths exist, and the text must name only the programs found, each with its command, and
// be empty when none is found.
TEST(PortFailureText, NamesTheProgramsThatTakePortsWhereTheyAreInstalled)
{
    struct Case
    {
        QStringList installed;
        std::vector<const char16_t*> named;
        std::vector<const char16_t*> notNamed;
    } const cases[] = {
        {{}, {}, {u"ModemManager", u"brltty"}},
        {{QStringLiteral("/usr/sbin/ModemManager")},
         {u"ModemManager", u"sudo systemctl disable --now ModemManager"},
         {u"brltty"}},
        {{QStringLiteral("/bin/brltty")}, {u"brltty", u"sudo apt remove brltty"}, {u"ModemManager"}},
        {{QStringLiteral("/usr/sbin/ModemManager"), QStringLiteral("/usr/bin/brltty")},
         {u"ModemManager", u"brltty"},
         {}},
    };
    for (const Case& c : cases) {
        // The lambda answers true only for the exact paths in the case's list, so a program is
        // named only if the function checks the path given in that case.
        const QString text = link::likelyPortHolders([&c](const QString& path) { return c.installed.contains(path); });
        EXPECT_EQ(text.isEmpty(), c.named.empty()) << text.toStdString();
        for (const char16_t* word : c.named)
            EXPECT_TRUE(text.contains(QString::fromUtf16(word))) << text.toStdString();
        for (const char16_t* word : c.notNamed)
            EXPECT_FALSE(text.contains(QString::fromUtf16(word))) << text.toStdString();
    }
}

// After a failed open, sendChar returns false, and calling disconnectPort on the closed port
// leaves it closed.
TEST(SerialPortDriverTest, AMissingDeviceStaysClosedSilently)
{
    link::SerialPortDriver port(link::PortNameMap::explicitDevices(QStringLiteral("/nonexistent/tty"), {}));
    port.connectPort();
    EXPECT_FALSE(port.isConnected());
    EXPECT_EQ(port.failure(), link::PortFailure::NoSuchDevice);
    EXPECT_FALSE(port.sendChar('V'));
    port.disconnectPort();
    EXPECT_FALSE(port.isConnected());
}

// setPortName is ignored while the port is open, and connectPort on an open port leaves it open
// and usable for sending.
TEST(SerialPortDriverTest, ThePortNameChangesOnlyWhileClosed)
{
    SimulatorProcess sim({QStringLiteral("--silent")});
    ASSERT_TRUE(sim.started());
    link::SerialPortDriver port(link::PortNameMap::explicitDevices(sim.device(), {}));
    port.setPortName(link::com1PortName());
    port.connectPort();
    ASSERT_TRUE(port.isConnected());
    port.setPortName(link::com2PortName());
    EXPECT_EQ(port.portName(), link::com1PortName());
    port.connectPort(); // no effect on an open port
    EXPECT_TRUE(port.isConnected());
    EXPECT_TRUE(port.sendChar('x'));
    port.disconnectPort();
    port.setPortName(link::com2PortName());
    EXPECT_EQ(port.portName(), link::com2PortName());
}

// explicitDevices maps the two COM names, written as Windows device paths, to the given devices;
// any other name passes through unchanged.
TEST(PortNames, EachNameMapsToADevice)
{
    const auto map = link::PortNameMap::explicitDevices(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(map.deviceFor(QStringLiteral(R"(\\.\COM1)")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(map.deviceFor(QStringLiteral(R"(\\.\COM2)")), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(map.deviceFor(QStringLiteral("/dev/pts/3")), QStringLiteral("/dev/pts/3"));

    // The variable is set only around the forThisPlatform call, so the map must read it when it is
    // built. For COM1 it takes precedence over the settings value, while COM2 keeps its setting.
    qputenv("DARNI_COM1", "/dev/from-environment");
    const auto fromPlatform =
        link::PortNameMap::forThisPlatform(QStringLiteral("/dev/from-settings"), QStringLiteral("/dev/com2-setting"));
    qunsetenv("DARNI_COM1");
#ifndef Q_OS_WIN
    EXPECT_EQ(fromPlatform.deviceFor(link::com1PortName()), QStringLiteral("/dev/from-environment"));
    EXPECT_EQ(fromPlatform.deviceFor(link::com2PortName()), QStringLiteral("/dev/com2-setting"));
    // With no arguments, COM2 falls back to /dev/ttyS1.
    EXPECT_EQ(link::PortNameMap::forThisPlatform().deviceFor(link::com2PortName()), QStringLiteral("/dev/ttyS1"));
#endif
}

} // namespace
