// The report as a PDF file, from the window: "Файл → Сохранить отчет в PDF…", the preview's button, and
// what "Печать" offers on a machine without a print queue. The same pages darni-cli print writes.
#pragma once

#include <QString>

class QWidget;

namespace darni::output::report {
class PageByPageReport;
}

namespace darni::app {

class UserDialogs;

// Asks for a file name (starting in `directory`, else where the last PDF went) and writes the report
// there page by page, with progress and a way to stop; a failure or a refused name is shown. True when
// the file was written.
bool saveReportAsPdf(QWidget* parent, UserDialogs& dialogs, const output::report::PageByPageReport& report,
                     const QString& directory = {});

// What printing does when the system has no print queue: it says so and offers the PDF instead,
// rather than doing nothing. True when there is a queue to print on.
bool printQueueOrPdf(QWidget* parent, UserDialogs& dialogs, const output::report::PageByPageReport& report,
                     const QString& directory = {});

} // namespace darni::app
