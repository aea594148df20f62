// The README's picture of the main window: a table open in the window, as a user sees it on a real
// display, grabbed from the screen once the window has been drawn. tools/screenshot runs it under Xvfb.
#include "app/guardedapplication.h"
#include "app/mainwindow.h"
#include "app/selectiondialog.h"
#include "app/settingsstore.h"
#include "app/summarywindow.h"
#include "app/userdialogs.h"
#include "link/portnames.h"
#include "link/serialportdriver.h"

#include <QColor>
#include <QDate>
#include <QFileInfo>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <tuple>

namespace {
constexpr QSize kWindowSize(1340, 600);
// Long enough for the window to be mapped and drawn by the X server.
constexpr int kSettleMs = 1500;
} // namespace

int main(int argc, char** argv)
{
    darni::app::GuardedApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        QTextStream(stderr) << "Использование: darni-screenshot TABLE.db OUT.png" << Qt::endl;
        return 2;
    }
    // DARNI_SCREENSHOT_PALETTE=dark: the window as a user with a dark desktop sees it.
    if (qEnvironmentVariable("DARNI_SCREENSHOT_PALETTE") == QStringLiteral("dark")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
        dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        QApplication::setPalette(dark);
    }
    QTemporaryDir settingsDir;
    darni::app::QtUserDialogs dialogs;
    darni::app::SettingsStore settings(settingsDir.filePath(QStringLiteral("settings.ini")));
    darni::link::SerialPortDriver port(darni::link::PortNameMap::explicitDevices(
        settingsDir.filePath(QStringLiteral("no-com1")), settingsDir.filePath(QStringLiteral("no-com2"))));
    darni::app::MainWindow window(dialogs, settings, port);
    window.setWindowState(Qt::WindowNoState);
    // DARNI_SCREENSHOT_WIDTH: the window as wide as a user's screen gives it.
    const int width = qEnvironmentVariableIntValue("DARNI_SCREENSHOT_WIDTH");
    window.resize(width > 0 ? width : kWindowSize.width(), kWindowSize.height());
    window.show();
    if (!window.openTablePath(arguments.at(1)))
        return 1;
    // DARNI_SCREENSHOT_SHOW: "selected" — the rows of the page's first product type chosen; "selection"
    // — the selection dialog; "summary" — the summary window over the page.
    const QString show = qEnvironmentVariable("DARNI_SCREENSHOT_SHOW");
    darni::workspace::Workspace& workspace = window.workspace();
    std::unique_ptr<QWidget> shown;
    const QStringList types = workspace.valuesOnPage(darni::table::Field::P3);
    if (show == QStringLiteral("selected") && !types.isEmpty()) {
        darni::table::RowSelection selection;
        selection.types = {types.first()};
        window.applySelection(selection);
    } else if (show == QStringLiteral("selection")) {
        darni::app::SelectionChoices choices;
        choices.modes = workspace.valuesOnPage(darni::table::Field::ZAV);
        choices.dependences = workspace.valuesOnPage(darni::table::Field::P5);
        choices.types = types;
        choices.materials = workspace.valuesOnPage(darni::table::Field::D2);
        std::tie(choices.earliest, choices.latest) = workspace.momentsOnPage();
        darni::table::RowSelection current;
        current.types = types.mid(0, 2);
        shown = std::make_unique<darni::app::SelectionDialog>(choices, current);
    } else if (show == QStringLiteral("summary")) {
        shown = std::make_unique<darni::app::SummaryWindow>(
            [&workspace](darni::table::GroupBy by) { return workspace.groupSummary(by); },
            darni::output::ProtocolHeading{
                QFileInfo(arguments.at(1)).fileName(), QStringLiteral("ОРНАК-ТР5"), {}, QDate::currentDate()},
            dialogs, QString());
    }
    if (shown)
        shown->show();
    int status = 1;
    QTimer::singleShot(kSettleMs, [&] {
        QWidget* target = shown ? shown.get() : static_cast<QWidget*>(&window);
        const QPixmap shot = target->screen()->grabWindow(target->winId());
        status = !shot.isNull() && shot.save(arguments.at(2)) ? 0 : 1;
        QCoreApplication::quit();
    });
    QApplication::exec();
    return status;
}
