// The strength summary of a page's rows by groups, as the engineer hands it to the customer: for each
// structure (or day, material, dependence …) the number of strength values, their minimum, mean,
// maximum, standard deviation S (n − 1) and coefficient of variation V; the same for the pulse
// velocity; the strength reached with 95 % probability, R = Rср × (1 − 1,64 × V), and the class of
// the standard series at or below it; and the same over all the rows. Blank values count nowhere; a
// group with fewer than two values has no S, V or class. A pure function of a view.
#pragma once

#include "recordkind.h"
#include "recordschema.h"

#include <QString>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace darni::table {

class RecordView;

// What the rows are grouped by.
enum class GroupBy { Type, Material, Date, Comment, Dependence, Mode };

struct GroupByChoice
{
    GroupBy by;
    const char* key;      // darni-cli's --by value
    const char16_t* name; // as a person reads it
};
std::span<const GroupByChoice> groupByChoices();
std::optional<GroupBy> groupByKey(const QString& key);
QString groupByName(GroupBy by);
// The field a grouping reads on a page of this kind.
Field groupField(GroupBy by, RecordKind page);
// A group's name from its stored bytes: the text without its blanks, "(не указано)" for none.
QString groupName(std::string_view stored);

struct FieldFigures
{
    int count = 0;
    double minimum = 0;
    double mean = 0;
    double maximum = 0;
    std::optional<double> standardDeviation; // none for fewer than two values
    std::optional<double> variationPercent;
};

struct GroupFigures
{
    QString group; // the group's value, "(не указано)" for blank
    FieldFigures strength;
    FieldFigures velocity;
    std::optional<double> guaranteedStrength; // Rср × (1 − 1,64 × V), none without V
    QString strengthClass;                    // "B25"; "—" without one
};

struct GroupSummary
{
    GroupBy by = GroupBy::Type;
    bool hasVelocity = true;          // the pull-off page has strengths only
    std::vector<GroupFigures> groups; // in the order their first row shows
    GroupFigures total;
};

// The figures of the view's rows grouped by `by`, the rows being those of a page of this kind.
GroupSummary summarizeByGroups(const RecordView& rows, RecordKind page, GroupBy by);

// The strength of the class series at or below `strength` ("B3,5" … "B60"); "ниже B3,5" under the
// lowest.
QString strengthClassAtOrBelow(double strength);
// How the guaranteed strength is worked out, as the protocol prints it beside the figures.
QString guaranteedStrengthFormula();
// The fields the figures are taken from on a page of this kind.
Field strengthField(RecordKind page);
Field velocityField();

} // namespace darni::table
