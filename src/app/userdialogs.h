// Every question, message, file dialog and colour chooser the program shows goes through here, so
// that tests can answer them without a screen.
#pragma once

#include "selectiondialog.h"
#include "summarywindow.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace darni::output {
struct ChartData;
}
namespace darni::output::report {
class PageByPageReport;
}

namespace darni::app {

class UserDialogs
{
public:
    enum class Icon { Information, Question, Error };
    enum class Answer { Yes, No, Cancel };

    virtual ~UserDialogs() = default;
    // An empty text when cancelled. `filter` is "Description|*.ext".
    virtual QString saveFileName(QWidget* parent, const QString& directory, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    virtual QString openFileName(QWidget* parent, const QString& directory, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    void message(QWidget* parent, Icon icon, const QString& caption, const QString& text)
    {
        message(parent, icon, caption, text, {});
    }
    // `help`, when there is any, stands under the text: what caused it and what to do.
    virtual void message(QWidget* parent, Icon icon, const QString& caption, const QString& text,
                         const QString& help) = 0;
    // Every failure a user reads, from any window, goes through here: an error box whose text ends as a
    // sentence (a full stop added after a text that ends in a letter or a digit; "!" and "." stay).
    void failure(QWidget* parent, const QString& caption, const QString& text, const QString& help = {});
    // Asks for a file starting in `directory`, refuses one that is a table, an undo copy or a kept
    // transfer, and has `write` write it; a failure is shown under `caption`. True when written, and
    // `directory` then follows the file.
    bool saveOutput(QWidget* parent, QString& directory, const QString& filter, const QString& suffix,
                    const QString& caption, const std::function<void(const QString&)>& write);
    virtual bool askYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;
    // "Да", "Нет" and "Отмена"; closing the box is Cancel.
    virtual Answer askYesNoCancel(QWidget* parent, const QString& caption, const QString& text) = 0;
    // An invalid colour when cancelled.
    virtual QColor chooseColor(QWidget* parent, const QColor& initial) = 0;
    // The print dialog (copies, collate, pages, printer) for a printer about to print; false when
    // the user cancels.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // The modal preview of a report, composed page by page as it is shown; it can also print it.
    virtual void previewReport(QWidget* parent, const output::report::PageByPageReport& report) = 0;
    // The modal charts window; it saves them into files chosen starting in `directory`.
    virtual void showCharts(QWidget* parent, const output::ChartData& data, const QString& directory) = 0;
    // "Отбор строк": the conditions chosen, and whether only the rows marked in the grid count; nothing
    // when cancelled.
    struct ChosenSelection
    {
        table::RowSelection selection;
        bool onlyMarkedRows = false;
    };
    virtual std::optional<ChosenSelection> chooseSelection(QWidget* parent, const SelectionChoices& choices,
                                                           const table::RowSelection& current) = 0;
    // The modal summary window over the rows shown; it writes protocols into files chosen starting in
    // `directory`.
    virtual void showSummary(QWidget* parent, const SummaryWindow::Summarize& summarize,
                             const output::ProtocolHeading& heading, const QString& directory) = 0;
    // The modal journal window; it saves copies into files chosen starting in `directory`.
    virtual void showJournal(QWidget* parent, const QString& directory) = 0;
};

// The real dialogs of the platform, through Qt.
class QtUserDialogs : public UserDialogs
{
public:
    QString saveFileName(QWidget* parent, const QString& directory, const QString& filter,
                         const QString& defaultSuffix) override;
    QString openFileName(QWidget* parent, const QString& directory, const QString& filter,
                         const QString& defaultSuffix) override;
    using UserDialogs::message;
    void message(QWidget* parent, Icon icon, const QString& caption, const QString& text, const QString& help) override;
    bool askYesNo(QWidget* parent, const QString& caption, const QString& text) override;
    Answer askYesNoCancel(QWidget* parent, const QString& caption, const QString& text) override;
    QColor chooseColor(QWidget* parent, const QColor& initial) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    void previewReport(QWidget* parent, const output::report::PageByPageReport& report) override;
    void showCharts(QWidget* parent, const output::ChartData& data, const QString& directory) override;
    std::optional<ChosenSelection> chooseSelection(QWidget* parent, const SelectionChoices& choices,
                                                   const table::RowSelection& current) override;
    void showSummary(QWidget* parent, const SummaryWindow::Summarize& summarize, const output::ProtocolHeading& heading,
                     const QString& directory) override;
    void showJournal(QWidget* parent, const QString& directory) override;
};

} // namespace darni::app
