// "Порт прибора": the serial ports, the choice for COM1 and COM2, and a check of the instrument.
#include "portdialog.h"

#include "settingsstore.h"

#include "link/portnames.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace darni::app {

namespace {
// The port list is read again every second while the dialog is open, so an adapter plugged in
// later shows up without a button.
constexpr int kRefreshIntervalMs = 1000;
constexpr QSize kInitialSize(620, 420);
const QString kTitle = QStringLiteral("Порт прибора");
const QStringList kListTitles = {QStringLiteral("Порт"), QStringLiteral("Описание"), QStringLiteral("Производитель"),
                                 QStringLiteral("USB VID:PID")};
const QString kNoPorts = QStringLiteral("Последовательных портов не найдено. Подключите переходник прибора.");
const QStringList kAnswerTitles = {QStringLiteral("Порт"), QStringLiteral("Ответ")};

// Indexes into the columns named by kListTitles, in the same order; the device column also carries
// the device under Qt::UserRole, which markedDevice reads.
enum ListColumn { DeviceColumn, DescriptionColumn, ManufacturerColumn, UsbColumn };

// The device a choice box holds: an item's device, or what the user typed.
QString chosenDevice(const QComboBox& box)
{
    // When the text matches an item's text, the item's data wins: the first item's empty data
    // means the platform's own device, and other items give their stable name or device; text that
    // matches no item is taken as a typed device, trimmed.
    const int at = box.findText(box.currentText());
    return (at >= 0 ? box.itemData(at).toString() : box.currentText()).trimmed();
}
} // namespace

// Builds and lays out the widgets, then fills the port list and both choice boxes once before the
// refresh timer starts, so the first view does not wait a second.
PortDialog::PortDialog(SettingsStore& settings, QWidget* parent, PortLister listPorts)
    : QDialog(parent), m_settings(settings), m_listPorts(std::move(listPorts)), m_list(new QTreeWidget(this)),
      m_check(new QPushButton(QStringLiteral("Проверить"), this)),
      m_checkMarked(new QPushButton(QStringLiteral("Проверить отмеченный"), this)),
      m_find(new QPushButton(QStringLiteral("Найти прибор"), this)),
      m_takeFound(new QPushButton(QStringLiteral("Взять найденный"), this)), m_answers(new QTreeWidget(this)),
      m_result(new QLabel(this))
{
    setObjectName(QStringLiteral("PortDialog"));
    setWindowTitle(kTitle);
    resize(kInitialSize);

    m_list->setObjectName(QStringLiteral("PortList"));
    m_list->setHeaderLabels(kListTitles);
    m_list->setRootIsDecorated(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // The stored setting is only parked on the box here; fillChoices reads it on the box's first
    // fill.
    m_com1 = makeChoice(QStringLiteral("Com1Port"), link::com1PortName(), settings.com1Device());
    m_com2 = makeChoice(QStringLiteral("Com2Port"), link::com2PortName(), settings.com2Device());
    auto* choices = new QFormLayout;
    for (const auto& [box, portName] :
         {std::pair{m_com1, link::com1PortName()}, std::pair{m_com2, link::com2PortName()}}) {
        choices->addRow(link::shownPortName(portName) + QLatin1Char(':'), box);
        // A device set by the environment variable overrides the box, so the user is told so under
        // that box rather than having the choice silently ignored.
        const QString fromEnvironment = link::environmentDevice(portName);
        if (!fromEnvironment.isEmpty()) {
            auto* note = new QLabel(QStringLiteral("Задано переменной окружения %1=%2: она важнее выбора здесь.")
                                        .arg(link::environmentVariableFor(portName), fromEnvironment),
                                    this);
            note->setWordWrap(true);
            choices->addRow(QString(), note);
        }
    }

    m_check->setObjectName(QStringLiteral("CheckPort"));
    m_check->setToolTip(QStringLiteral("Спросить прибор на том порту, с которого его будет принимать COM1"));
    connect(m_check, &QPushButton::clicked, this, &PortDialog::checkPort);
    m_checkMarked->setObjectName(QStringLiteral("CheckMarkedPort"));
    m_checkMarked->setToolTip(QStringLiteral("Спросить прибор на порту, отмеченном в списке"));
    connect(m_checkMarked, &QPushButton::clicked, this, &PortDialog::checkMarkedPort);
    // "Проверить отмеченный" depends on the marked row, so its state follows the list's current
    // item.
    connect(m_list, &QTreeWidget::currentItemChanged, this, &PortDialog::updateCheckButtons);
    m_result->setObjectName(QStringLiteral("CheckResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(m_check, 0, Qt::AlignTop);
    checkRow->addWidget(m_checkMarked, 0, Qt::AlignTop);
    checkRow->addWidget(m_result, 1);

    m_find->setObjectName(QStringLiteral("FindInstrument"));
    m_find->setToolTip(QStringLiteral("Спросить прибор на всех портах сразу"));
    connect(m_find, &QPushButton::clicked, this, &PortDialog::findInstrument);
    m_takeFound->setObjectName(QStringLiteral("TakeFoundPort"));
    m_takeFound->setToolTip(QStringLiteral("Принимать прибор с порта, на котором он ответил (как COM1)"));
    // Stays disabled until a search finishes with a port on which the instrument answered.
    m_takeFound->setEnabled(false);
    connect(m_takeFound, &QPushButton::clicked, this, &PortDialog::takeFoundPort);
    m_answers->setObjectName(QStringLiteral("SearchAnswers"));
    m_answers->setHeaderLabels(kAnswerTitles);
    m_answers->setRootIsDecorated(false);
    m_answers->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The answers list appears only once a search starts.
    m_answers->hide();
    connect(&m_search, &link::InstrumentSearch::answered, this, [this](const link::PortAnswer& answer) {
        auto* item = new QTreeWidgetItem(m_answers, {answer.device, answer.text});
        item->setToolTip(1, answer.text); // a cause may be longer than the column
    });
    // When the search ends, the buttons return, since updateCheckButtons sees it no longer
    // running, and searchFinished is emitted only after every answer row has been added.
    connect(&m_search, &link::InstrumentSearch::finished, this, [this] {
        const auto found = m_search.instrumentDevice();
        m_takeFound->setEnabled(found.has_value());
        m_result->setText(found ? QStringLiteral("Прибор найден на %1.").arg(*found)
                                : QStringLiteral("Прибор не найден ни на одном порту."));
        updateCheckButtons();
        Q_EMIT searchFinished();
    });
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(m_find);
    findRow->addWidget(m_takeFound);
    findRow->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PortDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PortDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Последовательные порты компьютера:"), this));
    layout->addWidget(m_list, 1);
    layout->addLayout(choices);
    layout->addLayout(checkRow);
    layout->addLayout(findRow);
    layout->addWidget(m_answers);
    layout->addWidget(buttons);

    refreshPorts();
    updateCheckButtons();
    // Adapters come and go while the window is open; the system tells no one, so it is asked again.
    m_refresh.setInterval(kRefreshIntervalMs);
    connect(&m_refresh, &QTimer::timeout, this, &PortDialog::refreshPorts);
    m_refresh.start();
}

PortDialog::~PortDialog() = default;

QComboBox* PortDialog::makeChoice(const QString& objectName, const QString& portName, const QString& stored)
{
    auto* box = new QComboBox(this);
    box->setObjectName(objectName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Item 0 is the platform default with empty data; fillChoices never removes it, and choosing
    // it makes chosenDevice return an empty string.
    box->addItem(QStringLiteral("по умолчанию (%1)").arg(link::defaultDevice(portName)), QString());
    // The "stored" property is used once; after the first fill, the "filled" property makes the
    // box keep what it currently shows instead.
    box->setProperty("stored", stored);
    return box;
}

void PortDialog::refreshPorts()
{
    std::vector<link::SerialPortDescription> ports = m_listPorts();
    // An unchanged list is not rebuilt, so the marked row and the user's typing are left alone;
    // the item-count test makes the first call still run when no ports exist, since the empty
    // m_ports then equals the empty new list but the "none" row is still missing.
    if (ports == m_ports && m_list->topLevelItemCount() > 0)
        return;
    m_ports = std::move(ports);
    // The marked device is remembered across clear() so the same port is marked again when it is
    // still present.
    const QString marked =
        m_list->currentItem() ? m_list->currentItem()->data(DeviceColumn, Qt::UserRole).toString() : QString();
    m_list->clear();
    for (const link::SerialPortDescription& port : m_ports) {
        auto* item =
            new QTreeWidgetItem(m_list, {port.device, port.description, port.manufacturer, link::usbIds(port)});
        item->setData(DeviceColumn, Qt::UserRole, port.device);
        if (port.device == marked)
            m_list->setCurrentItem(item);
    }
    if (m_ports.empty()) {
        // The placeholder row has no flags, so it cannot be marked, and carries no UserRole data,
        // so markedDevice stays empty.
        auto* none = new QTreeWidgetItem(m_list, {kNoPorts});
        none->setFlags(Qt::NoItemFlags);
        none->setFirstColumnSpanned(true);
    }
    fillChoices();
    updateCheckButtons();
}

void PortDialog::fillChoices()
{
    for (QComboBox* box : {m_com1, m_com2}) {
        // What the box shows survives the new list: the user's choice or typing, else the stored one.
        const QString keep = box->property("filled").toBool() ? chosenDevice(*box) : box->property("stored").toString();
        box->setProperty("filled", true);
        // Everything but the default item is replaced by the current ports.
        while (box->count() > 1)
            box->removeItem(1);
        // A USB adapter is chosen by the name that survives a replug, and shown with its vendor and serial.
        for (const link::SerialPortDescription& port : m_ports) {
            const QString details = link::portDetails(port);
            // The shown text is the device plus its details, but the item's data is the stable
            // name when there is one, so stored settings and search results match by data, not by
            // text.
            box->addItem(port.device + (details.isEmpty() ? QString() : QStringLiteral(" — ") + details),
                         port.stableName.isEmpty() ? port.device : port.stableName);
        }
        // A kept device not in the new list, such as an adapter that is unplugged, stays as edit
        // text rather than being lost.
        const int at = box->findData(keep);
        if (at >= 0)
            box->setCurrentIndex(at);
        else
            box->setEditText(keep);
    }
}

QString PortDialog::chosenCom1() const
{
    return chosenDevice(*m_com1);
}

QString PortDialog::chosenCom2() const
{
    return chosenDevice(*m_com2);
}

// Goes through the same map a transfer builds, so the check asks exactly the device COM1 would
// use, the environment variable included.
QString PortDialog::deviceToCheck() const
{
    // The same map a transfer uses, over the choice as it stands in the dialog.
    return link::PortNameMap::forThisPlatform(chosenCom1(), chosenCom2()).deviceFor(link::com1PortName());
}

QString PortDialog::markedDevice() const
{
    const QTreeWidgetItem* marked = m_list->currentItem();
    return marked ? marked->data(DeviceColumn, Qt::UserRole).toString() : QString();
}

void PortDialog::checkPort()
{
    check(deviceToCheck());
}

void PortDialog::checkMarkedPort()
{
    const QString device = markedDevice();
    if (!device.isEmpty())
        check(device);
}

void PortDialog::updateCheckButtons()
{
    // A check and a search never run together: every button that starts one is enabled only while
    // neither is running.
    const bool idle = (!m_checkJob || !m_checkJob->isRunning()) && !m_search.isRunning();
    m_check->setEnabled(idle);
    m_checkMarked->setEnabled(idle && !markedDevice().isEmpty());
    // Searching needs at least one listed port.
    m_find->setEnabled(idle && !m_ports.empty());
}

void PortDialog::check(const QString& device)
{
    // A second click while a check runs is ignored; this also keeps the running job from being
    // destroyed by the reset below.
    if (m_checkJob && m_checkJob->isRunning())
        return;
    m_checkedDevice = device;
    m_deviceInfo.clear();
    m_check->setEnabled(false);
    m_checkMarked->setEnabled(false);
    m_result->setText(QStringLiteral("Ожидание ответа прибора на %1 …").arg(m_checkedDevice));
    // A fresh job for each check, handed the device directly through identify, so the main
    // window's transfer job and its port map are not touched.
    m_checkJob = std::make_unique<link::TransferJob>(link::PortNameMap::explicitDevices({}, {}));
    m_checkJob->setAnswerTimeout(m_answerTimeoutMs);
    // The device information is kept only when a name came back; showCheckResult puts it in the
    // result line.
    connect(&m_checkJob->session(), &link::TransferSession::deviceInfoChanged, this,
            [this](const QString& name, const QString& firmware, const QString& counters) {
                if (!name.isEmpty())
                    m_deviceInfo =
                        QStringLiteral("%1, версия ПО %2, количество записей:%3").arg(name, firmware, counters);
            });
    connect(m_checkJob.get(), &link::TransferJob::finished, this,
            [this](link::TransferSession::Status status, const QString& message) { showCheckResult(status, message); });
    m_checkJob->identify(m_checkedDevice);
}

void PortDialog::showCheckResult(link::TransferSession::Status status, const QString& message)
{
    // A failed check shows the device and message, then the job's failure cause on a second line
    // when it has one.
    const bool answered = status == link::TransferSession::Status::Done;
    QString text = answered ? QStringLiteral("На %1 отвечает %2.").arg(m_checkedDevice, m_deviceInfo)
                            : QStringLiteral("%1: %2").arg(m_checkedDevice, message);
    const QString cause = m_checkJob->failureCause();
    if (!answered && !cause.isEmpty())
        text += QLatin1Char('\n') + cause;
    m_result->setText(text);
    updateCheckButtons();
    Q_EMIT checkFinished();
}

void PortDialog::findInstrument()
{
    if (m_search.isRunning() || (m_checkJob && m_checkJob->isRunning()))
        return;
    QStringList devices;
    for (const link::SerialPortDescription& port : m_ports)
        devices << (port.stableName.isEmpty() ? port.device : port.stableName);
    m_answers->clear();
    m_answers->show();
    m_takeFound->setEnabled(false);
    m_result->setText(QStringLiteral("Поиск прибора на портах: %1 …").arg(devices.size()));
    m_search.setAnswerTimeout(m_answerTimeoutMs);
    m_search.start(devices);
    updateCheckButtons();
}

void PortDialog::takeFoundPort()
{
    const auto found = m_search.instrumentDevice();
    if (!found)
        return;
    // Example: a found stable name that is among the box's items selects that item; one that is
    // not becomes the box's edit text, and chosenDevice still returns it.
    const int at = m_com1->findData(*found);
    if (at >= 0)
        m_com1->setCurrentIndex(at);
    else
        m_com1->setEditText(*found);
}

QStringList PortDialog::searchLines() const
{
    QStringList lines;
    for (int i = 0; i < m_answers->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_answers->topLevelItem(i);
        // Each answer row becomes "device: answer", the two columns as shown.
        lines << item->text(0) + QStringLiteral(": ") + item->text(1);
    }
    return lines;
}

void PortDialog::accept()
{
    // A running check or search is cancelled before the choice is stored and the dialog closes.
    if (m_checkJob)
        m_checkJob->cancel();
    m_search.cancel();
    m_settings.setComDevices(chosenCom1(), chosenCom2());
    QDialog::accept();
}

} // namespace darni::app
