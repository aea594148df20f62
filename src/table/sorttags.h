// The sort tags of one table and the ".mdx" index file that keeps them beside it: which tags there
// are, which one orders the rows, and each tag's order, kept up to date as rows change. The order is
// always built from the records themselves; the index file is written for other programs and for the
// tag definitions, never trusted for the order.
#pragma once

#include "dbase/indextag.h"
#include "fieldlayout.h"
#include "recordschema.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace darni::dbase {
class RecordStore;
}

namespace darni::table {

class SortTags
{
public:
    // The tags of the index file beside the store's table, each built from the rows. False, with no
    // tags, when the file is missing, unreadable or not sound: the table then has none.
    bool load(const QString& indexPath, dbase::RecordStore& store, const FieldLayout& layout);
    void clear();

    bool isEmpty() const { return m_tags.empty(); }
    QStringList names() const;
    bool contains(const QString& name) const { return find(name) >= 0; }
    // The tag that orders the rows, or nullptr for file order.
    dbase::IndexTag* active() { return m_active < 0 ? nullptr : &m_tags[static_cast<std::size_t>(m_active)].index; }
    QString activeName() const;
    // The field and direction of the tag that orders the rows; nothing for file order.
    struct Order
    {
        Field field;
        bool descending;
    };
    std::optional<Order> activeOrder() const;
    // An empty name chooses file order. TableError(NoSuchTag) for a name not in use.
    void setActive(const QString& name);

    // A new tag on the field, built from the rows. TableError: KeyTooLong for a text field wider than
    // an index key, TagExists for a name in use or no room left.
    void add(const QString& name, Field field, bool descending, dbase::RecordStore& store, const FieldLayout& layout);
    // TableError(NoSuchTag) when there is no such tag. Removing the active tag returns to file order.
    void remove(const QString& name);
    // Every tag afresh from the rows (after rows were taken back); the definitions, and so the index
    // file, stay as they are.
    void rebuild(dbase::RecordStore& store);
    // The same tags for a table of the same fields, each built afresh from the store's rows.
    void rebuildFrom(const SortTags& definitions, dbase::RecordStore& store, const FieldLayout& layout);

    // A row changed from `before` to `after` (nullptr for none); true when some order changed.
    bool update(std::uint32_t slot, const char* before, const char* after);
    // The tags changed since the index file was written.
    bool isStale() const { return m_stale; }
    // Writes the index file for these tags (the store's rows written first, as the file may name
    // them). Nothing for a table open only for reading, which keeps its order in memory.
    void writeIndexFile(const QString& indexPath, dbase::RecordStore& store);

private:
    int find(const QString& name) const;
    // A tag of the index file and the field of the measurement record it orders by.
    struct FieldTag
    {
        dbase::IndexTag index;
        Field field;
    };

    static FieldTag make(const QString& name, Field field, bool descending, const FieldLayout& layout);
    static void build(dbase::IndexTag& tag, dbase::RecordStore& store);

    std::vector<FieldTag> m_tags;
    int m_active = -1; // into m_tags; −1 for file order
    bool m_stale = false;
};

} // namespace darni::table
