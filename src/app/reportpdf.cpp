// The report as a PDF file, from the window.
#include "reportpdf.h"

#include "mainwindow.h"
#include "reportprogress.h"
#include "userdialogs.h"

#include "files/usererror.h"
#include "output/report/reportpainter.h"
#include "workspace/outputtarget.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>

namespace darni::app {

namespace {
// Filters are written as "name|pattern"; the dialogs turn this into Qt's own "name (pattern)"
// form, and the suffix is added to a name typed without one.
const QString kPdfFilter = QStringLiteral("Документ PDF|*.pdf");
const QString kPdfSuffix = QStringLiteral("pdf");

// Where the last report went, for the next one within the run.
QString& lastPdfDirectory()
{
    // A function-local static: empty until the first PDF is named, and held in memory for this run
    // only.
    static QString directory;
    return directory;
}
} // namespace

bool saveReportAsPdf(QWidget* parent, UserDialogs& dialogs, const output::report::PageByPageReport& report,
                     const QString& directory)
{
    // The caller's directory wins, then the last PDF's, then the home folder. For example, an
    // empty `directory` on the first save of the run starts the dialog in the home folder.
    const QString start = !directory.isEmpty()            ? directory
                          : !lastPdfDirectory().isEmpty() ? lastPdfDirectory()
                                                          : QDir::homePath();
    const QString path = dialogs.saveFileName(parent, start, kPdfFilter, kPdfSuffix);
    if (path.isEmpty())
        return false;
    // Remembered as soon as a name is chosen, before the write, so a refused or failed write still
    // moves the next start there.
    lastPdfDirectory() = QFileInfo(path).absolutePath();
    try {
        // A report never lands on a table, an undo copy or a kept transfer.
        workspace::checkOutputTarget(path, {});
        // The progress window lives only for the write, and the writer's own result is returned
        // unchanged.
        ReportProgress progress(parent);
        return output::report::writeReportPdf(report, path, progress.callback());
    } catch (const files::UserError& e) {
        // Both a refused target and a failure while writing arrive here as files::UserError.
        dialogs.failure(parent, MainWindow::applicationTitle(), e.message());
    }
    return false;
}

bool printQueueOrPdf(QWidget* parent, UserDialogs& dialogs, const output::report::PageByPageReport& report,
                     const QString& directory)
{
    // With any printer present nothing is shown, and the caller goes on to its print dialog.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        return true;
    if (dialogs.askYesNo(parent, MainWindow::applicationTitle(),
                         QStringLiteral("В системе нет ни одного принтера, печатать не на чем.\nСохранить отчет в "
                                        "файл PDF, чтобы напечатать его на другом компьютере?")))
        (void)saveReportAsPdf(parent, dialogs, report, directory);
    // The result is false even when the PDF was saved, so the caller never opens a print dialog
    // without a queue.
    return false;
}

} // namespace darni::app
