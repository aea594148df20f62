// The options that choose a page's rows, shared by the commands that read a page (info, dump, export,
// print, chart, summary): --from and --to (a date, or a date and a time), --mode, --dependence,
// --type, --material and --comment, each of the last five repeatable as alternatives.
#pragma once

#include "table/rowselection.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace darni::cli {

class SelectionOptions
{
public:
    SelectionOptions();
    void addTo(QCommandLineParser& parser) const;

    // What the options chose, or why a value is no value of its option (a Russian sentence).
    struct Reading
    {
        std::optional<table::RowSelection> selection;
        QString refusal;
    };
    Reading read(const QCommandLineParser& parser) const;

private:
    QCommandLineOption m_from;
    QCommandLineOption m_to;
    QCommandLineOption m_mode;
    QCommandLineOption m_dependence;
    QCommandLineOption m_type;
    QCommandLineOption m_material;
    QCommandLineOption m_comment;
};

// "01.03.2024", "01.03.2024 08:30", "2024-03-01T08:30:05" as a moment; a date alone is its first
// second, or its last one when it ends a range. Nothing when the text names no moment.
std::optional<QDateTime> momentOf(const QString& text, bool endOfDay);

} // namespace darni::cli
