// The real dialogs of the platform, through Qt.
#include "userdialogs.h"

#include "chartswindow.h"
#include "journalwindow.h"
#include "reportpreviewdialog.h"
#include "russianfilelisting.h"

#include "dbase/cp1251.h"
#include "files/journal.h"
#include "workspace/outputtarget.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace darni::app {

namespace {
constexpr char kFullStop = '.';
} // namespace

void UserDialogs::failure(QWidget* parent, const QString& caption, const QString& text, const QString& help)
{
    // The rule the program's messages always followed, on the character's code in code page 1251:
    // whatever sorts after the full stop (letters, digits, a closing quote) gets one.
    QString shown = text;
    // Only the last character is converted. Empty text gives an empty array and no full stop.
    const QByteArray last = dbase::cp1251::fromUnicode(text.right(1));
    // In code page 1251 every letter and digit sorts above '.', so "Файл не найден" gets a stop,
    // while text ending in '!' or ')' keeps its end.
    if (!last.isEmpty() && static_cast<unsigned char>(last[0]) > static_cast<unsigned char>(kFullStop))
        shown += QLatin1Char(kFullStop);
    // Journaled with the added stop before the box opens, so the entry exists even while the box
    // waits.
    files::journal::write(QStringLiteral("Ошибка: ") + shown);
    message(parent, Icon::Error, caption, shown, help);
}

namespace {
// "Файлы данных|*.db" becomes "Файлы данных (*.db)".
QString qtFilter(const QString& filter)
{
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    // Only the first '|' splits the filter: "Документ PDF|*.pdf" gives "Документ PDF (*.pdf)". A
    // filter with no bar is passed unchanged.
    return bar < 0 ? filter : filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

QString fileName(QWidget* parent, QFileDialog::AcceptMode mode, const QString& directory, const QString& filter,
                 const QString& suffix)
{
    QFileDialog dialog(parent, QString(), directory, qtFilter(filter));
    // Qt's own listing names kinds and sizes in English; the proxy says them in Russian.
    dialog.setProxyModel(new RussianFileListing(&dialog));
    dialog.setAcceptMode(mode);
    dialog.setDefaultSuffix(suffix);
    // Opening accepts only an existing file; saving accepts any name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Creating over a table replaces it without a question, as the program always did.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancel, or an accept with nothing selected, gives an empty string, which every caller takes
    // as "no file".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
} // namespace

QString QtUserDialogs::saveFileName(QWidget* parent, const QString& directory, const QString& filter,
                                    const QString& defaultSuffix)
{
    return fileName(parent, QFileDialog::AcceptSave, directory, filter, defaultSuffix);
}

QString QtUserDialogs::openFileName(QWidget* parent, const QString& directory, const QString& filter,
                                    const QString& defaultSuffix)
{
    return fileName(parent, QFileDialog::AcceptOpen, directory, filter, defaultSuffix);
}

void QtUserDialogs::message(QWidget* parent, Icon icon, const QString& caption, const QString& text,
                            const QString& help)
{
    // Any icon other than Error or Question is shown as Information.
    const QMessageBox::Icon qtIcon = icon == Icon::Error      ? QMessageBox::Critical
                                     : icon == Icon::Question ? QMessageBox::Question
                                                              : QMessageBox::Information;
    QMessageBox box(qtIcon, caption, text, QMessageBox::Ok, parent);
    // An empty help text leaves the box without the informative part.
    box.setInformativeText(help);
    box.exec();
}

bool QtUserDialogs::askYesNo(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

UserDialogs::Answer QtUserDialogs::askYesNoCancel(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    parent);
    // Esc answers Cancel, and any other result of exec() also falls to Cancel in the switch below.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

QColor QtUserDialogs::chooseColor(QWidget* parent, const QColor& initial)
{
    // QColorDialog returns an invalid colour when the choice is cancelled; it is passed on
    // unchanged.
    return QColorDialog::getColor(initial, parent);
}

bool QtUserDialogs::choosePrinter(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    // The dialog offers a page range, collated copies and the paper size; other print options stay
    // off.
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    // Set before exec(), so the collate box starts checked and the user can still clear it.
    printer.setCollateCopies(true);
    return dialog.exec() == QDialog::Accepted;
}

void QtUserDialogs::previewReport(QWidget* parent, const output::report::PageByPageReport& report)
{
    // The preview gets these same dialogs, so its print and PDF buttons ask through this object.
    ReportPreviewDialog preview(report, *this, parent);
    preview.exec();
}

void QtUserDialogs::showCharts(QWidget* parent, const output::ChartData& data, const QString& directory)
{
    ChartsWindow window(data, *this, directory, parent);
    window.exec();
}

std::optional<UserDialogs::ChosenSelection>
QtUserDialogs::chooseSelection(QWidget* parent, const SelectionChoices& choices, const table::RowSelection& current)
{
    SelectionDialog dialog(choices, current, parent);
    // A cancelled dialog gives nullopt, leaving the caller's selection as it was.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ChosenSelection{dialog.selection(), dialog.onlyMarkedRows()};
}

void QtUserDialogs::showSummary(QWidget* parent, const SummaryWindow::Summarize& summarize,
                                const output::ProtocolHeading& heading, const QString& directory)
{
    SummaryWindow window(summarize, heading, *this, directory, parent);
    window.exec();
}

// `directory` is both the dialog's start and an output. It is moved to the file's folder only
// after the check and the write both succeed.
bool UserDialogs::saveOutput(QWidget* parent, QString& directory, const QString& filter, const QString& suffix,
                             const QString& caption, const std::function<void(const QString&)>& write)
{
    const QString path = saveFileName(parent, directory, filter, suffix);
    if (path.isEmpty())
        return false;
    try {
        // The target is checked before `write` runs, so a refused path leaves no file behind.
        workspace::checkOutputTarget(path, {});
        write(path);
    } catch (const files::UserError& e) {
        // A UserError from either the check or `write` is shown, and false is returned, so the
        // caller knows nothing was saved.
        failure(parent, caption, e.message());
        return false;
    }
    directory = QFileInfo(path).absolutePath();
    return true;
}

void QtUserDialogs::showJournal(QWidget* parent, const QString& directory)
{
    JournalWindow window(*this, directory, parent);
    window.exec();
}

} // namespace darni::app
