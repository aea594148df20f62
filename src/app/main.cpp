// The program: the splash screen, then the main window until it is closed.
#include "applicationicon.h"
#include "guardedapplication.h"
#include "mainwindow.h"
#include "qttranslations.h"
#include "settingsstore.h"
#include "splashscreen.h"
#include "userdialogs.h"

#include "files/heaptuning.h"
#include "link/portchoice.h"
#include "link/portnames.h"
#include "link/serialportdriver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTranslator>

#include <cstring>
#include <initializer_list>

namespace {

// What "darni --help" and "darni --version" tell, without a window.
void describeArguments(QCommandLineParser& arguments)
{
    arguments.setApplicationDescription(QStringLiteral("Таблицы измерений прибора ОРНАК-ТР5."));
    arguments.addHelpOption();
    arguments.addVersionOption();
    arguments.addPositionalArgument(QStringLiteral("ТАБЛИЦА.db"), QStringLiteral("Таблица, которую открыть."));
}

// "--help" and "--version" are answered before any window exists, so that they work without a
// display (over ssh, in a script); the process ends there.
void answerInformationOptions(int argc, char** argv)
{
    const auto asked = [&](std::initializer_list<const char*> names) {
        for (int i = 1; i < argc; ++i) {
            for (const char* name : names) {
                if (std::strcmp(argv[i], name) == 0)
                    return true;
            }
        }
        return false;
    };
    if (!asked({"-h", "--help", "--help-all", "-v", "--version"}))
        return;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("darni"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DARNI_VERSION));
    QTranslator qtTexts;
    (void)darni::app::speakRussian(qtTexts);
    QCommandLineParser arguments;
    describeArguments(arguments);
    arguments.process(app); // prints and ends the process
}

} // namespace

int main(int argc, char** argv)
{
    answerInformationOptions(argc, argv);
    darni::files::keepLargeBuffersForReuse();
    darni::app::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DARNI"));
    QApplication::setApplicationVersion(QStringLiteral(DARNI_VERSION));
    QApplication::setWindowIcon(darni::app::applicationIcon());
    // The desktop entry that launched us, so that the desktop matches our windows to its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.velmark.darni"));
    QTranslator qtTexts;
    (void)darni::app::speakRussian(qtTexts);

    darni::app::QtUserDialogs dialogs;
    darni::app::SettingsStore settings;
    darni::link::SerialPortDriver port(
        darni::link::PortNameMap::forThisPlatform(settings.com1Device(), settings.com2Device()));
    darni::app::MainWindow window(dialogs, settings, port);
    // A user who chose no port has the instrument looked for on every other port once COM1 and COM2
    // stay silent; the choice is read when the search would begin, so the port dialog's word holds.
    window.searchOtherPortsWhenSilent([&settings] {
        return darni::link::portsToSearch({settings.com1Device(), settings.com2Device()});
    });
    QObject::connect(&window, &darni::app::MainWindow::portChoiceChanged, [&port, &settings] {
        port.setPortNames(darni::link::PortNameMap::forThisPlatform(settings.com1Device(), settings.com2Device()));
    });
    app.setFailureReporter([&window](const QString& text) { window.showFailure(text); });

    // "darni TABLE.db", as a file manager starts it for a table: the table opens as "Открыть" opens it.
    QCommandLineParser arguments;
    describeArguments(arguments);
    arguments.process(app);

    darni::app::SplashScreen splash;
    splash.exec();

    window.showMaximized();
    if (!arguments.positionalArguments().isEmpty())
        window.openTablePath(arguments.positionalArguments().constFirst());
    return QApplication::exec();
}
