// "Вид → Сводка по группам…": the strength figures of the rows shown, grouped by a field the engineer
// chooses, with the total, and "Печать сводки…", which writes the protocol as a PDF.
#pragma once

#include "output/summaryprotocol.h"
#include "table/groupsummary.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QTableWidget;

namespace darni::app {

class UserDialogs;

class SummaryWindow : public QDialog
{
    Q_OBJECT
public:
    static QString caption(); // "Сводка по группам"

    using Summarize = std::function<table::GroupSummary(table::GroupBy)>;
    SummaryWindow(Summarize summarize, output::ProtocolHeading heading, UserDialogs& dialogs, const QString& directory,
                  QWidget* parent = nullptr);

    const output::SummaryTable& shown() const { return m_table; }
    // Asks for a file and writes the protocol of the summary shown; false when nothing was written.
    bool saveProtocol();

private:
    void groupingChosen(int index);

    Summarize m_summarize;
    output::ProtocolHeading m_heading;
    UserDialogs& m_dialogs;
    QString m_directory;
    QComboBox* m_grouping = nullptr;
    QTableWidget* m_view = nullptr;
    table::GroupSummary m_summary;
    output::SummaryTable m_table;
};

} // namespace darni::app
