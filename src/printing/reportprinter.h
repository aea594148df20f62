// Reports on real printers: the page setup every queue must take before anything is painted (A4, the
// layout's orientation, positions measured from the paper's edge) and the print itself. A printer that
// cannot take the setup is named with the reason instead of printing a cut or shifted page.
#pragma once

#include "output/report/pagecomposer.h"
#include "printerror.h"

#include <QString>

#include <functional>

class QPrinter;

namespace darni::printing {

// Makes the queue of that name the printer's; PrintError(NoSuchPrinter) when there is no such queue (Qt
// would quietly take the default printer instead).
void usePrinterNamed(QPrinter& printer, const QString& name);

// Asks the printer for A4 in the layout's orientation, full page (the layout's positions are measured
// from the paper's edge, whatever the printer's unprintable margins), so that a printer dialog opens on
// them. What the printer took is checked when the report is printed.
void setReportPage(QPrinter& printer, const output::report::ReportLayout& layout);

// Sets the report's page and reads back what the printer took; PrintError naming the printer unless
// it took it all.
void preparePrinter(QPrinter& printer, const output::report::ReportLayout& layout);

// Prepares the printer and prints the report's pages in its page range (all when none), as many copies
// as it is set to, composing each page as it is printed. `progress` (pages done, pages in all) may stop
// it; the print job is then aborted. Throws PrintError when the printer cannot print the report.
void printReport(const output::report::PageByPageReport& report, QPrinter& printer,
                 const std::function<bool(int, int)>& progress = {});

} // namespace darni::printing
