// A selection of a page's rows, as the engineer chooses one structure's or one day's measurements:
// conditions over fields (a range of date and time, sounding modes, dependences, product types,
// materials, a text in the comment, the rows marked in the grid). Conditions of different fields
// must all hold; several values of one field are alternatives. An empty selection takes every row.
// It is a value of the session, never written into a table file.
#pragma once

#include "recordkind.h"
#include "recordschema.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace darni::table {

class RecordView;

struct RowSelection
{
    std::optional<QDateTime> from; // inclusive
    std::optional<QDateTime> to;   // inclusive
    QStringList modes;             // "Вид прозвучивания"
    QStringList dependences;       // "Зависимость" (the pull-off page: "№ зависимости")
    QStringList types;             // "Тип изделия"
    QStringList materials;         // "Материал"
    QStringList comments;          // a text the comment contains, letter case ignored
    std::optional<std::set<std::uint32_t>> markedSlots; // the rows marked in the grid

    bool isEmpty() const;
    bool operator==(const RowSelection&) const = default;

    // Whether the row at `row` of the view is selected, reading the fields of a page of this kind.
    bool accepts(const RecordView& rows, int row, RecordKind page) const;
    // The selected rows' slots, in the view's order.
    std::vector<std::uint32_t> selectedSlots(const RecordView& rows, RecordKind page) const;
    // The conditions in words, for a report's title and a protocol ("с 01.03.2024 по 05.03.2024;
    // тип изделия: колонна или балка"); empty when there are none.
    QString inWords() const;

    // The field each condition reads on a page of this kind.
    static Field dependenceField(RecordKind page);
    static Field modeField();

private:
    struct Compiled;
};

// The moment a row's stored date and time name; nothing when they name none.
std::optional<QDateTime> rowMoment(const RecordView& rows, int row);

} // namespace darni::table
