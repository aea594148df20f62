// The strength summary by groups as a person reads it: a table of cells (the window's table, darni-cli's
// text and CSV), and the printed protocol: A4 pages with the table's name, the day it was printed, the
// selection in words, one line per group, the total, the formula of the guaranteed strength, and
// "Стр. N из M" on every page. Russian number format, as everywhere else.
#pragma once

#include "table/groupsummary.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace darni::output {

struct SummaryTable
{
    QStringList headers;
    std::vector<QStringList> rows; // the groups, then the total
};

// The summary's cells: one decimal for strengths, S and V; whole metres a second for velocities; "—"
// for what a group of fewer than two values has not.
SummaryTable summaryTableOf(const table::GroupSummary& summary);

struct ProtocolHeading
{
    QString table;     // the table's file name
    QString page;      // the page's title ("ОРНАК-ТР5")
    QString selection; // the selection in words; empty for the whole page
    QDate printed;
};

// The protocol as an A4 PDF, replacing `path` whole or not at all; throws files::UserError.
void writeSummaryProtocol(const table::GroupSummary& summary, const ProtocolHeading& heading, const QString& path);

} // namespace darni::output
