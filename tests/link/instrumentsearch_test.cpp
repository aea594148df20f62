// Finding the instrument on any port: every port asked at once, each one's answer told, the memory taken
// from the port that answered when COM1 and COM2 stay silent, and a USB adapter reached by the name
// that survives a replug.
#include "link/instrumentsearch.h"
#include "link/portcatalog.h"
#include "link/transferjob.h"

#include "support/simulatorprocess.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace darni;
using darni::testing::SimulatorProcess;
using link::PortAnswer;

namespace {

// Per-port answer timeout given to every search and job in this file; kWaitMs is the outer bound
// on each QSignalSpy::wait for finished, set far above it so that several silent ports or a slow
// pseudo-terminal do not fail a test on time alone.
constexpr int kAnswerTimeoutMs = 1500;
constexpr int kWaitMs = 30000;

// The six devices come in mixed order: three silent simulators, a path that cannot be opened, one
// instrument and one simulator that reports a different device type. Answers are looked up by
// device rather than by position, so the test does not depend on the order in which the search
// stores them.
TEST(InstrumentSearch, EveryPortIsAskedAndTellsWhatAnsweredThere)
{
    std::vector<std::unique_ptr<SimulatorProcess>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<SimulatorProcess>(QStringList{QStringLiteral("--silent")}));
        ASSERT_TRUE(silent.back()->started());
    }
    SimulatorProcess instrument({QStringLiteral("--full-speed"), QStringLiteral("--records"), QStringLiteral("7,2")});
    SimulatorProcess other({QStringLiteral("--full-speed"), QStringLiteral("--device-type"), QStringLiteral("13")});
    ASSERT_TRUE(instrument.started());
    ASSERT_TRUE(other.started());
    // The path lies under a directory that does not exist, so opening it fails at once as a
    // missing device instead of waiting out the answer timeout.
    const QString missing = QStringLiteral("/nonexistent/ttyUSB9");

    link::InstrumentSearch search;
    search.setAnswerTimeout(kAnswerTimeoutMs);
    QSignalSpy done(&search, &link::InstrumentSearch::finished);
    search.start(
        {silent[0]->device(), missing, instrument.device(), silent[1]->device(), other.device(), silent[2]->device()});
    ASSERT_TRUE(done.wait(kWaitMs));

    ASSERT_EQ(search.answers().size(), 6u);
    // Linear lookup by device path. A device with no entry in answers() yields a default
    // PortAnswer, so the expectations below fail on its outcome instead of reading past the list.
    const auto answerOf = [&search](const QString& device) {
        for (const PortAnswer& a : search.answers()) {
            if (a.device == device)
                return a;
        }
        return PortAnswer{};
    };
    const PortAnswer found = answerOf(instrument.device());
    EXPECT_EQ(found.outcome, PortAnswer::Outcome::Instrument);
    // The simulator was started with "--records 7,2", and the answer text shows the two counts as
    // "7/2".
    EXPECT_TRUE(found.text.contains(QStringLiteral("ОРНАК-ТР5"))) << found.text.toStdString();
    EXPECT_TRUE(found.text.contains(QStringLiteral("7/2"))) << found.text.toStdString();
    EXPECT_EQ(answerOf(other.device()).outcome, PortAnswer::Outcome::OtherDevice);
    for (const auto& sim : silent) {
        EXPECT_EQ(answerOf(sim->device()).outcome, PortAnswer::Outcome::Silent);
        EXPECT_EQ(answerOf(sim->device()).text, QStringLiteral("молчит"));
    }
    EXPECT_EQ(answerOf(missing).outcome, PortAnswer::Outcome::Unusable);
    EXPECT_TRUE(answerOf(missing).text.contains(QStringLiteral("такого устройства нет")))
        << answerOf(missing).text.toStdString();
    // The answer must begin with "Порт " followed by the path exactly as it was passed to start().
    EXPECT_TRUE(answerOf(missing).text.startsWith(QStringLiteral("Порт ") + missing))
        << "named as it was tried, not as COM1: " << answerOf(missing).text.toStdString();
    // instrumentDevice() reports the one device whose outcome was Instrument.
    EXPECT_EQ(search.instrumentDevice(), instrument.device());
}

// The job's COM1 is a missing path and its COM2 a silent simulator, so its direct attempt finds
// nothing. Only then does it call the search callback and take the memory from whichever listed
// port answers as the instrument.
TEST(InstrumentSearch, SilenceOnBothPortsSendsTheTransferToThePortThatAnswers)
{
    SimulatorProcess silent({QStringLiteral("--silent")});
    SimulatorProcess instrument({QStringLiteral("--full-speed"), QStringLiteral("--records"), QStringLiteral("9,4")});
    ASSERT_TRUE(silent.started());
    ASSERT_TRUE(instrument.started());

    link::TransferJob job(link::PortNameMap::explicitDevices(QStringLiteral("/nonexistent/ttyS0"), silent.device()));
    job.setAnswerTimeout(kAnswerTimeoutMs);
    // Counts the callback's calls; the expected 1 below means the job searches once and does not
    // search again after the port it found succeeds.
    int searches = 0;
    job.searchOtherPortsWhenSilent([&] {
        ++searches;
        return QStringList{silent.device(), instrument.device()};
    });
    QSignalSpy done(&job, &link::TransferJob::finished);
    job.start();
    ASSERT_TRUE(done.wait(kWaitMs));
    // Although the run went through a failed direct attempt, a search and a transfer, finished
    // must be emitted exactly once.
    EXPECT_EQ(done.count(), 1) << "one outcome for the whole run";
    EXPECT_EQ(job.status(), link::TransferJob::Status::Done) << job.failureCause().toStdString();
    // recordCountA of 9 comes from the "--records 9,4" argument of the answering simulator.
    EXPECT_EQ(job.received().header.recordCountA, 9);
    EXPECT_GT(job.received().image.size(), 0u);
    EXPECT_EQ(searches, 1);

    // Nowhere an instrument: the failure names what every port of the search answered.
    link::TransferJob nowhere(link::PortNameMap::explicitDevices(QStringLiteral("/nonexistent/a"), silent.device()));
    nowhere.setAnswerTimeout(kAnswerTimeoutMs);
    // The search list holds only the silent simulator, so the search ends without an instrument
    // and the job must report NoInstrument.
    nowhere.searchOtherPortsWhenSilent([&] { return QStringList{silent.device()}; });
    QSignalSpy failed(&nowhere, &link::TransferJob::finished);
    nowhere.start();
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(nowhere.status(), link::TransferJob::Status::NoInstrument);
    // Each searched port appears in the cause as "device: text"; here that is the silent
    // simulator's path followed by "молчит".
    EXPECT_TRUE(nowhere.failureCause().contains(silent.device() + QStringLiteral(": молчит")))
        << nowhere.failureCause().toStdString();
}

// The system's links by identity are simulated by a folder of symbolic links: the choice stored as the
// link reaches the instrument wherever the adapter comes up after a replug.
TEST(StableNames, AnAdapterIsFoundByItsLinkAfterItMoves)
{
    // The two simulators differ in their record counts, so the answer text shows which one the
    // stable link reaches at the moment.
    SimulatorProcess first({QStringLiteral("--full-speed"), QStringLiteral("--records"), QStringLiteral("3,1")});
    SimulatorProcess second({QStringLiteral("--full-speed"), QStringLiteral("--records"), QStringLiteral("5,2")});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    // The test stores only this link name; the device it points at changes below.
    const QString stable = byId.filePath(QStringLiteral("usb-Prolific_USB-Serial_Controller_ABC123-if00-port0"));
    ASSERT_TRUE(QFile::link(first.device(), stable));
    // stableNameOf looks in the given folder for a link that points at the device. The first
    // simulator has one; the second has none yet, which gives an empty string.
    EXPECT_EQ(link::stableNameOf(first.device(), byId.path()), stable);
    EXPECT_TRUE(link::stableNameOf(second.device(), byId.path()).isEmpty());

    // Runs a fresh search over the stable name alone and returns the first answer's text. An empty
    // answer list gives an empty string, so contains() below fails rather than reading an element
    // that is not there.
    const auto counts = [&stable] {
        link::InstrumentSearch search;
        search.setAnswerTimeout(kAnswerTimeoutMs);
        QSignalSpy done(&search, &link::InstrumentSearch::finished);
        search.start({stable});
        EXPECT_TRUE(done.wait(kWaitMs));
        return search.answers().empty() ? QString() : search.answers().front().text;
    };
    EXPECT_TRUE(counts().contains(QStringLiteral("3/1")));
    // Replugged: the adapter comes up as another device, and the system moves its link there.
    ASSERT_TRUE(QFile::remove(stable));
    // The old link is removed first, because QFile::link does not overwrite an existing file; the
    // new link gives the same name to the second simulator.
    ASSERT_TRUE(QFile::link(second.device(), stable));
    EXPECT_TRUE(counts().contains(QStringLiteral("5/2")));
    EXPECT_EQ(link::stableNameOf(second.device(), byId.path()), stable);
}

} // namespace
