// Looking for the instrument on many serial ports at once.
#include "instrumentsearch.h"

#include "files/journal.h"

namespace darni::link {

InstrumentSearch::~InstrumentSearch()
{
    // The sessions are disconnected before the probes die with the object, so no late finish
    // reaches probeFinished.
    cancel();
}

void InstrumentSearch::start(const QStringList& devices)
{
    // The old sessions are disconnected and cancelled before clear() destroys the Probes whose
    // port, buffer and transfer they refer to.
    cancel();
    m_probes.clear();
    m_answers.clear();
    files::journal::write(QStringLiteral("Поиск прибора на портах: %1").arg(devices.join(QStringLiteral(", "))));
    for (const QString& device : devices) {
        auto probe = std::make_unique<Probe>();
        probe->device = device;
        // The session is handed references into its own Probe. Each Probe lives on the heap, so
        // those addresses stay fixed while m_probes grows.
        probe->session = std::make_unique<TransferSession>(probe->port, probe->buffer, probe->received);
        probe->session->setAnswerTimeout(m_answerTimeoutMs);
        // The lambda keeps a raw pointer. It stays valid because a Probe is removed from m_probes
        // only after cancel() has disconnected its session.
        Probe* asked = probe.get();
        connect(asked->session.get(), &TransferSession::finished, this,
                [this, asked](TransferSession::Status status, const QString& message) {
                    probeFinished(*asked, status, message);
                });
        m_probes.push_back(std::move(probe));
    }
    // The count is set before the first identify(), so each probeFinished decrements from the full
    // number of ports.
    m_waiting = static_cast<int>(m_probes.size());
    // All at once: each waits out its own answer time side by side with the others.
    for (const auto& probe : m_probes)
        probe->session->identify(probe->device);
    // With an empty device list, the search finishes at once and isRunning() is false.
    if (m_waiting == 0)
        Q_EMIT finished();
}

void InstrumentSearch::cancel()
{
    // A cancelled probe tells nothing more of its port.
    m_waiting = 0;
    for (const auto& probe : m_probes) {
        // After this disconnect, the Cancelled finish of each session never reaches probeFinished,
        // and m_waiting stays 0.
        disconnect(probe->session.get(), nullptr, this, nullptr);
        probe->session->cancel();
    }
}

std::optional<QString> InstrumentSearch::instrumentDevice() const
{
    // Answers are in arrival order, so the quickest instrument wins, not the first in the device
    // list.
    for (const PortAnswer& answer : m_answers) {
        if (answer.outcome == PortAnswer::Outcome::Instrument)
            return answer.device;
    }
    return std::nullopt;
}

void InstrumentSearch::probeFinished(Probe& probe, TransferSession::Status status, const QString& message)
{
    using Status = TransferSession::Status;
    PortAnswer answer;
    answer.device = probe.device;
    const transfer::DeviceHeader& header = probe.received.header;
    switch (status) {
    case Status::Done:
        answer.outcome = PortAnswer::Outcome::Instrument;
        answer.text = QStringLiteral("%1, версия ПО %2, количество записей:%3")
                          .arg(TransferSession::deviceName(), header.firmwareVersion, header.countersText());
        break;
    case Status::WrongDevice:
        answer.outcome = PortAnswer::Outcome::OtherDevice;
        answer.text = QStringLiteral("отвечает другой прибор (тип %1)").arg(header.deviceType);
        break;
    case Status::NoInstrument:
    case Status::PortLost: {
        // A port that never opened is named by why; one that opened and stayed quiet is silent.
        const bool opened = probe.port.failure() == PortFailure::None;
        answer.outcome = opened ? PortAnswer::Outcome::Silent : PortAnswer::Outcome::Unusable;
        // The session's own words, which name the port as it was tried.
        answer.text = opened ? QStringLiteral("молчит") : probe.session->failureCause();
        break;
    }
    // A cancelled probe adds no answer, no journal line and no decrement.
    case Status::Cancelled:
        return;
    case Status::HeaderChecksum:
    case Status::MemoryChecksum:
    case Status::NoData:
    case Status::Overflow: {
        answer.outcome = PortAnswer::Outcome::Broken;
        const QString cause = probe.session->failureCause();
        // An empty cause leaves just the session's message.
        answer.text = cause.isEmpty() ? message : message + QLatin1Char(' ') + cause;
        break;
    }
    }
    m_answers.push_back(answer);
    files::journal::write(QStringLiteral("Поиск прибора: %1 — %2").arg(probe.device, answer.text));
    Q_EMIT answered(answer);
    // finished is emitted once, when the last port answers. With three devices, m_waiting goes 3,
    // 2, 1, 0 and only the third answer emits it.
    if (--m_waiting == 0)
        Q_EMIT finished();
}

} // namespace darni::link
