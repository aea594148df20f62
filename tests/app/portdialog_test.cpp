// The port dialog: the system's ports as they come and go, the choice for COM1 and COM2, and the check
// of an instrument on a pseudo-terminal.
#include "app/portdialog.h"
#include "app/settingsstore.h"
#include "support/simulatorprocess.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace darni;
using darni::testing::SimulatorProcess;

namespace {

constexpr int kAnswerTimeoutMs = 300;
constexpr int kWaitMs = 10000;

class PortDialogTest : public ::testing::Test
{
protected:
    // The store's file lives in the temporary directory. dir is declared before settings, so it is
    // constructed first and already exists when settings is built from its path.
    PortDialogTest() : settings(dir.filePath(QStringLiteral("settings.ini"))) {}

    std::unique_ptr<app::PortDialog> makeDialog()
    {
        // The lambda returns the fixture's ports vector each time the dialog asks. A test changes
        // the ports the system "has" by assigning ports and then calling refreshPorts. The short
        // answer timeout makes a check of a silent port end well within kWaitMs.
        auto d = std::make_unique<app::PortDialog>(settings, nullptr, [this] { return ports; });
        d->setAnswerTimeout(kAnswerTimeoutMs);
        return d;
    }
    // These lookups dereference findChild without a null check, so they depend on the dialog
    // naming its widgets PortList, Com1Port and Com2Port.
    static QTreeWidget& list(app::PortDialog& d) { return *d.findChild<QTreeWidget*>(QStringLiteral("PortList")); }
    static QComboBox& com1(app::PortDialog& d) { return *d.findChild<QComboBox*>(QStringLiteral("Com1Port")); }
    static QComboBox& com2(app::PortDialog& d) { return *d.findChild<QComboBox*>(QStringLiteral("Com2Port")); }
    // What "Проверить" (or, `marked`, "Проверить отмеченный") found.
    static QString checked(app::PortDialog& d, bool marked = false)
    {
        // The spy is created before the check starts. The result label is read whether or not the
        // signal came within kWaitMs.
        QSignalSpy done(&d, &app::PortDialog::checkFinished);
        if (marked)
            d.checkMarkedPort();
        else
            d.checkPort();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this helper returns the label's text.
        EXPECT_TRUE(done.wait(kWaitMs));
        return d.findChild<QLabel*>(QStringLiteral("CheckResult"))->text();
    }

    QTemporaryDir dir;
    app::SettingsStore settings;
    // It stays empty until a test fills it, so a fresh dialog is shown no ports at all.
    std::vector<link::SerialPortDescription> ports;
};

TEST_F(PortDialogTest, TheListFollowsTheSystemsPortsAndKeepsTheChoice)
{
    SimulatorProcess sim({QStringLiteral("--silent")});
    ASSERT_TRUE(sim.started());
    // COM1 is stored before the dialog is built, so the dialog starts from that choice. COM2 is
    // left empty.
    settings.setComDevices(sim.device(), {});
    auto d = makeDialog();

    // None at all: a word on what to do, nothing to pick; the stored choice still stands.
    ASSERT_EQ(list(*d).topLevelItemCount(), 1);
    // The placeholder row cannot be selected, so it can never become the marked device.
    EXPECT_FALSE(list(*d).topLevelItem(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(list(*d).topLevelItem(0)->text(0).contains(QStringLiteral("не найдено")));
    EXPECT_EQ(d->chosenCom1(), sim.device());
    EXPECT_EQ(d->chosenCom2(), QString()) << "the platform's own device";

    // An adapter is plugged in.
    link::SerialPortDescription adapter;
    adapter.device = sim.device();
    adapter.name = QStringLiteral("pts");
    adapter.description = QStringLiteral("USB-Serial Controller");
    adapter.manufacturer = QStringLiteral("Prolific Technology Inc.");
    adapter.vendorId = 0x067B;
    adapter.productId = 0x2303;
    ports = {adapter};
    // Assigning ports alone changes nothing on screen; refreshPorts asks the lambda again and
    // rebuilds the list and both combo boxes.
    d->refreshPorts();
    ASSERT_EQ(list(*d).topLevelItemCount(), 1);
    const QTreeWidgetItem* row = list(*d).topLevelItem(0);
    EXPECT_EQ(row->text(0), sim.device());
    EXPECT_EQ(row->text(1), QStringLiteral("USB-Serial Controller"));
    EXPECT_EQ(row->text(2), QStringLiteral("Prolific Technology Inc."));
    // The ids are shown as four uppercase hex digits joined by a colon: 0x067B and 0x2303 give
    // "067B:2303".
    EXPECT_EQ(row->text(3), QStringLiteral("067B:2303"));
    // Index 0 is the default entry and index 1 the adapter. The stored COM1 device now matches the
    // adapter, so COM1 points at index 1.
    EXPECT_EQ(com2(*d).count(), 2) << "the default and the adapter";
    EXPECT_EQ(d->chosenCom1(), sim.device()) << "now picked from the list";
    EXPECT_EQ(com1(*d).currentIndex(), 1);

    // COM2 typed by hand; OK stores both, and the default removes a choice.
    com2(*d).setEditText(QStringLiteral("/dev/ttyUSB7"));
    // accept writes both choices to the store, including a COM2 path that is not in the list.
    d->accept();
    EXPECT_EQ(settings.com1Device(), sim.device());
    EXPECT_EQ(settings.com2Device(), QStringLiteral("/dev/ttyUSB7"));
    // A second dialog reads the stored values back. Choosing index 0, the default, for COM1 stores
    // an empty string and leaves COM2 as it was.
    auto again = makeDialog();
    com1(*again).setCurrentIndex(0);
    again->accept();
    EXPECT_EQ(settings.com1Device(), QString());
    EXPECT_EQ(settings.com2Device(), QStringLiteral("/dev/ttyUSB7"));
}

TEST_F(PortDialogTest, CheckTellsTheInstrumentOrWhyNoneAnswered)
{
    // With --records 12,5 the result text shows the counts as " 12/5".
    SimulatorProcess instrument({QStringLiteral("--full-speed"), QStringLiteral("--records"), QStringLiteral("12,5")});
    SimulatorProcess silent({QStringLiteral("--silent")});
    ASSERT_TRUE(instrument.started() && silent.started());
    // Row 0 answers and row 1 never does.
    ports.resize(2);
    ports[0].device = instrument.device();
    ports[1].device = silent.device();
    auto d = makeDialog();

    // A marked row is asked only through "Проверить отмеченный".
    auto* checkMarked = d->findChild<QPushButton*>(QStringLiteral("CheckMarkedPort"));
    ASSERT_NE(checkMarked, nullptr);
    EXPECT_FALSE(checkMarked->isEnabled()) << "nothing marked yet";
    // Making a row current marks it: this enables the button, and markedDevice returns that row's
    // device.
    list(*d).setCurrentItem(list(*d).topLevelItem(0));
    EXPECT_TRUE(checkMarked->isEnabled());
    EXPECT_EQ(d->markedDevice(), instrument.device());
    const QString found = checked(*d, true);
    EXPECT_TRUE(found.contains(QStringLiteral("ОРНАК-ТР5"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral(" 12/5"))) << found.toStdString();

    // The silent row is reported as not found, with the reason that it did not answer within the
    // answer timeout.
    list(*d).setCurrentItem(list(*d).topLevelItem(1));
    const QString quiet = checked(*d, true);
    EXPECT_TRUE(quiet.contains(QStringLiteral("Прибор не обнаружен!"))) << quiet.toStdString();
    EXPECT_TRUE(quiet.contains(QStringLiteral("не ответил"))) << quiet.toStdString();

    // "Проверить" asks the port a transfer will use for COM1, whatever is marked: the device typed
    // for COM1, and DARNI_COM1 over it when set.
    const QString missing = dir.filePath(QStringLiteral("no-such-port"));
    // This path under the temporary directory never exists.
    com1(*d).setEditText(missing);
    EXPECT_EQ(d->deviceToCheck(), missing);
    // DARNI_COM1 takes precedence over the typed device. It is unset right after the first check,
    // so the second check goes to the missing typed path, and later tests do not inherit the
    // variable.
    qputenv("DARNI_COM1", instrument.device().toLocal8Bit());
    EXPECT_EQ(d->deviceToCheck(), instrument.device());
    const QString fromEnvironment = checked(*d);
    qunsetenv("DARNI_COM1");
    EXPECT_TRUE(fromEnvironment.contains(QStringLiteral("ОРНАК-ТР5"))) << fromEnvironment.toStdString();
    const QString absent = checked(*d);
    EXPECT_TRUE(absent.contains(QStringLiteral("Порт ") + missing + QStringLiteral(": такого устройства нет")))
        << absent.toStdString();
}

TEST_F(PortDialogTest, FindInstrumentAsksEveryPortAndTheFoundOneIsTakenWithOneClick)
{
    SimulatorProcess quiet1({QStringLiteral("--silent")});
    SimulatorProcess quiet2({QStringLiteral("--silent")});
    SimulatorProcess instrument({QStringLiteral("--full-speed"), QStringLiteral("--records"), QStringLiteral("4,3")});
    ASSERT_TRUE(quiet1.started() && quiet2.started() && instrument.started());
    // Only device and name are filled. The instrument sits between the two silent ports, so the
    // search has to go past a silent port on both sides of it.
    for (const QString& device : {quiet1.device(), instrument.device(), quiet2.device()})
        ports.push_back({device, QFileInfo(device).fileName(), {}, {}, {}, {}, {}, {}});
    auto d = makeDialog();
    QPushButton* take = d->findChild<QPushButton*>(QStringLiteral("TakeFoundPort"));
    ASSERT_NE(take, nullptr);
    EXPECT_FALSE(take->isEnabled()) << "nothing found yet";

    // The search runs without blocking; searchFinished ends the wait.
    QSignalSpy done(d.get(), &app::PortDialog::searchFinished);
    d->findChild<QPushButton*>(QStringLiteral("FindInstrument"))->click();
    ASSERT_TRUE(done.wait(kWaitMs));
    const QStringList lines = d->searchLines();
    // One line per port. The second silent port is counted in the size but not checked by text.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.contains(quiet1.device() + QStringLiteral(": молчит"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(instrument.device() + QStringLiteral(": ОРНАК-ТР5, версия ПО 01.12.07, количество "
                                                                    "записей: 4/3")))
        << lines.join(u'|').toStdString();
    // The button is enabled only once an instrument has been found. Clicking it puts that device
    // into COM1, and accept then stores it.
    ASSERT_TRUE(take->isEnabled());
    take->click();
    EXPECT_EQ(d->chosenCom1(), instrument.device());
    d->accept();
    EXPECT_EQ(settings.com1Device(), instrument.device());
}

} // namespace
