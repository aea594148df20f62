// One asking of the instrument, with everything it needs of its own.
#include "transferjob.h"

#include "instrumentsearch.h"
#include "serialportdriver.h"

namespace darni::link {

// The port is borrowed and must outlive the job.
TransferJob::TransferJob(SerialPort& port, QObject* parent)
    : QObject(parent), m_session(std::make_unique<TransferSession>(port, m_buffer, m_received))
{
    connectSession();
}

// Members are built in declaration order, so m_ownPort must come before m_session, which
// dereferences it here.
TransferJob::TransferJob(const PortNameMap& names, QObject* parent)
    : QObject(parent), m_ownPort(std::make_unique<SerialPortDriver>(names)),
      m_session(std::make_unique<TransferSession>(*m_ownPort, m_buffer, m_received))
{
    connectSession();
}

TransferJob::~TransferJob() = default;

void TransferJob::connectSession()
{
    // This one connection serves the job's whole life, including the transfer startOn() begins
    // after a search, which also ends in sessionFinished.
    connect(m_session.get(), &TransferSession::finished, this, &TransferJob::sessionFinished);
}

void TransferJob::start()
{
    // Clearing the answers lets the next start search the other ports again, since sessionFinished
    // searches only while none are stored.
    m_searchAnswers.clear();
    m_session->start();
}

void TransferJob::cancel()
{
    // While the search runs, the session has already finished and no further finish will come from
    // it, so the job reports Cancelled itself.
    if (m_search && m_search->isRunning()) {
        m_search->cancel();
        m_status = Status::Cancelled;
        Q_EMIT finished(Status::Cancelled, TransferSession::messageFor(Status::Cancelled),
                        TransferSession::captionFor(Status::Cancelled));
        return;
    }
    m_session->cancel();
}

bool TransferJob::isRunning() const
{
    return m_session->isRunning() || (m_search && m_search->isRunning());
}

QString TransferJob::failureCause() const
{
    const QString own = m_session->failureCause();
    if (m_searchAnswers.isEmpty())
        return own;
    // For example, own cause "X" and one answer "Порт A: молчит" give "X\nПорт A: молчит".
    return (own.isEmpty() ? QString() : own + QLatin1Char('\n')) + m_searchAnswers.join(QLatin1Char('\n'));
}

void TransferJob::sessionFinished(Status status, const QString& message, const QString& caption)
{
    // Silence on COM1 and COM2 of a user who chose no port: the instrument may be on any other.
    const QStringList others =
        status == Status::NoInstrument && m_otherPorts && m_searchAnswers.isEmpty() ? m_otherPorts() : QStringList();
    if (others.isEmpty()) {
        m_status = status;
        Q_EMIT finished(status, message, caption);
        return;
    }
    // The progress goes out through the session's own signal, so listeners of the session see it.
    Q_EMIT m_session->statusChanged(QStringLiteral("Поиск прибора на других портах (%1) …").arg(others.size()));
    // Any earlier search object is replaced and destroyed here.
    m_search = std::make_unique<InstrumentSearch>();
    m_search->setAnswerTimeout(m_session->answerTimeout());
    connect(m_search.get(), &InstrumentSearch::finished, this, &TransferJob::searchFinished);
    m_search->start(others);
}

void TransferJob::searchFinished()
{
    // A port that would not open is named by its own cause already.
    for (const PortAnswer& answer : m_search->answers()) {
        // Unusable answers already name their port, so only the others get the "Порт …:" prefix.
        m_searchAnswers << (answer.outcome == PortAnswer::Outcome::Unusable
                                ? answer.text
                                : QStringLiteral("Порт %1: %2").arg(answer.device, answer.text));
    }
    const auto found = m_search->instrumentDevice();
    if (found) {
        // The job's finished will come from this session run, through sessionFinished.
        m_session->startOn(*found);
        return;
    }
    // The search found nothing, so the job ends with NoInstrument and the standard message and
    // caption.
    m_status = Status::NoInstrument;
    Q_EMIT finished(Status::NoInstrument, TransferSession::messageFor(Status::NoInstrument),
                    TransferSession::captionFor(Status::NoInstrument));
}

} // namespace darni::link
