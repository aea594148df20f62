// Looks for the instrument on many serial ports at once: each is asked for the device information
// as "Проверить" asks one, all at the same time, so that a search of any number of silent ports ends
// within one port's wait. Every port's answer is told as it comes: the instrument with its version and
// record counts, another device, silence, a port that cannot be opened and why.
#pragma once

#include "receivebuffer.h"
#include "serialportdriver.h"
#include "transfersession.h"

#include "transfer/transfer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace darni::link {

struct PortAnswer
{
    enum class Outcome {
        Instrument,  // an ОРНАК-ТР5 answered
        OtherDevice, // an instrument of another type answered
        Silent,      // the port opened, nothing answered
        Unusable,    // the port would not open (busy, no permission, gone)
        Broken,      // an answer came, but broken
    };
    QString device;
    Outcome outcome = Outcome::Silent;
    QString text; // what the port answered, in Russian, for a line of the search's list
};

class InstrumentSearch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~InstrumentSearch() override;

    // Tests shorten the wait for an answer; users cannot.
    void setAnswerTimeout(int milliseconds) { m_answerTimeoutMs = milliseconds; }
    // Asks every device at once; an earlier search still under way is cancelled.
    void start(const QStringList& devices);
    void cancel();
    bool isRunning() const { return m_waiting > 0; }

    // The answers so far, in the order they came.
    const std::vector<PortAnswer>& answers() const { return m_answers; }
    // The first device on which the instrument answered.
    std::optional<QString> instrumentDevice() const;

Q_SIGNALS:
    void answered(const darni::link::PortAnswer& answer);
    // Every port has answered or given up.
    void finished();

private:
    // One port's own line, buffer and answer, for the length of a search.
    struct Probe
    {
        QString device;
        SerialPortDriver port{PortNameMap::explicitDevices({}, {})};
        ReceiveBuffer buffer;
        transfer::Transfer received;
        std::unique_ptr<TransferSession> session;
    };
    void probeFinished(Probe& probe, TransferSession::Status status, const QString& message);

    int m_answerTimeoutMs = TransferSession::kAnswerTimeoutMs;
    std::vector<std::unique_ptr<Probe>> m_probes;
    std::vector<PortAnswer> m_answers;
    int m_waiting = 0;
};

} // namespace darni::link
