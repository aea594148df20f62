// One grid of the main window.
#include "gridview.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimer>

#include <numeric>
#include <utility>

namespace darni::view {

namespace {
constexpr int kRowPadding = 6;
// Room around a cell's text (the style's margins and the grid line), and around a title's longest
// word (the header's margins and the sort mark).
constexpr int kCellPadding = 14;
// Rows measured for the columns' widths before the first paint: more than any screen shows.
constexpr int kRowsMeasuredFirst = 1000;
} // namespace

GridView::GridView(MeasurementModel& model, QWidget* parent)
    : QTableView(parent), m_model(model), m_header(*new GridHeader(this))
{
    setHorizontalHeader(&m_header);
    setModel(&m_model);
    // A title click sorts; it must not mark every row as the table view would by default.
    disconnect(&m_header, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(&m_header, &QHeaderView::sectionEntered, this, nullptr);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    m_header.setStretchLastSection(false);

    m_widths.assign(static_cast<std::size_t>(m_model.columnCount()), ColumnLayout::kDefaultWidth);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &GridView::markedRowsChanged);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Q_EMIT selectionStatisticsChanged(); });
    // A reset drops the selection without a word; the marks and their values go with it. The first
    // row becomes current again, as when a table is opened, so that the commands on "the row under
    // the cursor" have one before the user clicks; it is not marked.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_marked.clear();
        // Other rows, other widest numbers (120000 rows after 2000 need a wider count); a sort only
        // reorders the same rows, and measuring them again would cost every click a walk; nor do rows
        // left by a delete or a renumbering need one.
        if (!m_widths.empty() && m_model.rowSetKey() != m_measuredRows) {
            if (m_model.narrowedFrom() != 0 && m_model.narrowedFrom() == m_measuredRows) {
                keepMinimumWidthsOfNarrowedRows();
            } else {
                updateMinimumWidths();
                fitColumns();
            }
        }
        if (m_model.rowCount() > 0)
            selectionModel()->setCurrentIndex(m_model.index(0, 0), QItemSelectionModel::NoUpdate);
        Q_EMIT selectionStatisticsChanged();
    });
    // A value typed into a cell may be wider than any before it: a number, date or time is never cut.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &GridView::widenForChangedValues);
    connect(&m_header, &QHeaderView::sectionResized, this, &GridView::columnResized);
    // The title row's height follows the titles' lines as the columns' widths change.
    connect(&m_header, &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting)
            updateGeometries();
    });
}

void GridView::equalizeColumns()
{
    const int n = m_model.columnCount();
    if (n == 0)
        return;
    m_widths.assign(static_cast<std::size_t>(n), width() / n);
    fitColumns();
}

void GridView::updateMinimumWidths()
{
    const bool large = isVisible() && m_model.rowCount() > kRowsMeasuredFirst;
    updateMinimumWidths(large ? m_model.widestTexts(kRowsMeasuredFirst) : m_model.widestTexts());
    if (!large)
        return;
    afterNextPaint([this, rows = m_measuredRows] {
        // Rows measured again since then need it no more.
        if (rows == m_measuredRows)
            measureEveryRow();
    });
}

void GridView::measureEveryRow()
{
    const std::vector<int> before = m_minimumWidths;
    updateMinimumWidths(m_model.widestTexts());
    if (m_minimumWidths != before)
        fitColumns();
}

void GridView::afterNextPaint(std::function<void()> job)
{
    if (!isVisible()) {
        job();
        return;
    }
    m_afterPaint.push_back(std::move(job));
    viewport()->update();
}

void GridView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (m_afterPaint.empty())
        return;
    // Once the pass of the event loop that painted has ended and the screen shows the paint: the
    // first hop comes in that pass, the second in the next.
    QTimer::singleShot(0, this, [this, jobs = std::exchange(m_afterPaint, {})]() mutable {
        QTimer::singleShot(0, this, [jobs = std::move(jobs)] {
            for (const auto& job : jobs)
                job();
        });
    });
}

void GridView::updateMinimumWidths(const std::vector<QString>& widest)
{
    m_measuredRows = m_model.rowSetKey();
    const int n = m_model.columnCount();
    const QFontMetrics cells(font());
    m_minimumWidths.assign(static_cast<std::size_t>(n), 0);
    for (int c = 0; c < n; ++c) {
        if (m_model.keepsValuesWhole(c))
            m_minimumWidths[static_cast<std::size_t>(c)] =
                cells.horizontalAdvance(widest[static_cast<std::size_t>(c)]) + kCellPadding;
    }
}

void GridView::keepMinimumWidthsOfNarrowedRows()
{
    // Rows left after a delete are no wider than they were, so the columns keep room enough; only the
    // field given new values (the numbers of a renumbering) may need more, and the model knows where
    // its widest value is.
    m_measuredRows = m_model.rowSetKey();
    const auto changed = m_model.changedColumnWidest();
    if (!changed || !m_model.keepsValuesWhole(changed->column) ||
        static_cast<std::size_t>(changed->column) >= m_minimumWidths.size())
        return;
    int& minimum = m_minimumWidths[static_cast<std::size_t>(changed->column)];
    const int needed = QFontMetrics(font()).horizontalAdvance(changed->text) + kCellPadding;
    if (needed <= minimum)
        return;
    minimum = needed;
    fitColumns();
}

void GridView::widenForChangedValues(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || m_minimumWidths.empty())
        return;
    // A change of looks alone (a column's colour or alignment over every row) leaves the values as they
    // were; reading them all again cost a stored layout's open a walk of every row per column.
    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
        return;
    const QFontMetrics cells(font());
    bool widened = false;
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        const auto c = static_cast<std::size_t>(column);
        if (c >= m_minimumWidths.size() || !m_model.keepsValuesWhole(column))
            continue;
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            const QString shown = m_model.data(m_model.index(row, column), Qt::DisplayRole).toString();
            const int needed = cells.horizontalAdvance(shown) + kCellPadding;
            if (needed > m_minimumWidths[c]) {
                m_minimumWidths[c] = needed;
                widened = true;
            }
        }
    }
    if (widened)
        fitColumns();
}

void GridView::requireFooterWidth(int column, int width)
{
    int& needed = m_footerWidths[column];
    if (needed == width)
        return;
    needed = width;
    fitColumns();
}

void GridView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Another font (or scale) measures the numbers anew: none may be cut in it.
    if (event->type() == QEvent::FontChange) {
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
        updateMinimumWidths();
        fitColumns();
    }
}

void GridView::fitColumns()
{
    // The columns keep the proportions of their own widths and together fill the grid; a column of
    // numbers keeps room for its widest number, and the others share what is left (the grid scrolls
    // when the numbers alone need more than its width).
    const std::size_t n = m_widths.size();
    const int room = viewport()->width();
    if (n == 0 || room <= 0 || std::accumulate(m_widths.begin(), m_widths.end(), 0) <= 0)
        return;
    // No column is narrower than the header lets a section be, nor than the first letters of its
    // title: the grid scrolls sideways rather than squeeze a column into a sliver.
    const int titleStart = m_header.leastTitleWidth();
    const auto least = [this, titleStart](std::size_t c) {
        const auto footer = m_footerWidths.find(static_cast<int>(c));
        const int figures = std::max(c < m_minimumWidths.size() ? m_minimumWidths[c] : 0,
                                     footer == m_footerWidths.end() ? 0 : footer->second);
        return std::max({figures, m_header.minimumSectionSize(), titleStart, 1});
    };
    std::vector<bool> atLeast(n, false);
    long long freeTotal = 0;
    int freeRoom = room;
    for (bool settled = false; !settled;) {
        settled = true;
        freeTotal = 0;
        freeRoom = room;
        for (std::size_t c = 0; c < n; ++c) {
            if (atLeast[c])
                freeRoom -= least(c);
            else
                freeTotal += m_widths[c];
        }
        for (std::size_t c = 0; c < n && freeTotal > 0; ++c) {
            if (!atLeast[c] && m_widths[c] * static_cast<long long>(std::max(freeRoom, 0)) / freeTotal < least(c)) {
                atLeast[c] = true;
                settled = false;
            }
        }
    }
    // Setting one width may change the grid's geometry and fit the columns again from within: the
    // widths are the user's own only once the outermost fitting is done.
    const bool wasFitting = std::exchange(m_fitting, true);
    int used = 0;
    std::size_t lastFree = n;
    for (std::size_t c = 0; c < n; ++c) {
        if (!atLeast[c])
            lastFree = c;
    }
    for (std::size_t c = 0; c < n; ++c) {
        int w = least(c);
        if (!atLeast[c]) {
            w = c == lastFree ? freeRoom - used
                              : static_cast<int>(m_widths[c] * static_cast<long long>(freeRoom) / freeTotal);
            used += w;
            w = std::max(w, least(c));
        }
        setColumnWidth(static_cast<int>(c), std::max(w, 1));
    }
    m_fitting = wasFitting;
    if (!m_fitting)
        updateGeometries();
}

void GridView::columnResized(int column, int /*oldWidth*/, int newWidth)
{
    if (m_fitting || column < 0 || static_cast<std::size_t>(column) >= m_widths.size())
        return;
    // The user dragged a border: that column keeps its new width and the others share the rest of the
    // grid's width in their proportions, so the columns still fill the grid.
    const int room = viewport()->width();
    int others = 0;
    for (std::size_t c = 0; c < m_widths.size(); ++c) {
        if (static_cast<int>(c) != column)
            others += columnWidth(static_cast<int>(c));
    }
    const int left = room - newWidth;
    for (std::size_t c = 0; c < m_widths.size(); ++c) {
        const int now = columnWidth(static_cast<int>(c));
        m_widths[c] = static_cast<int>(c) == column || others <= 0 || left <= 0
                          ? now
                          : std::max(1, static_cast<int>(static_cast<long long>(now) * left / others));
    }
    m_widths[static_cast<std::size_t>(column)] = newWidth;
    fitColumns();
}

void GridView::commitEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        editor = QApplication::focusWidget();
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // The table is kept as it stands before the first edit opens an editor (for undo and "Нет");
    // when it cannot be, no editor opens.
    const bool byUser = trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger);
    // Typing into a table that may not be written is not ignored without a word.
    if (byUser && index.isValid() && m_model.tableIsReadOnly() && m_model.isEditableColumn(index.column())) {
        m_model.refuseReadOnlyEdit();
        return false;
    }
    if (byUser && state() != QAbstractItemView::EditingState && (m_model.flags(index) & Qt::ItemIsEditable) &&
        !m_model.beginEditing())
        return false;
    const bool started = QTableView::edit(index, trigger, event);
    if (started && trigger != QAbstractItemView::NoEditTriggers)
        Q_EMIT m_model.editStarted();
    return started;
}

// ---- marked rows --------------------------------------------------------------------------------

void GridView::markedRowsChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    for (const QItemSelectionRange& range : deselected) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (!selectionModel()->isRowSelected(row, {}))
                m_marked.erase(m_model.slotAt(row));
        }
    }
    for (const QItemSelectionRange& range : selected) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // A row keeps the values it had when it was first marked.
            m_marked.try_emplace(m_model.slotAt(row), m_model.capture(row));
        }
    }
    Q_EMIT selectionStatisticsChanged();
}

int GridView::selectedRowCount() const
{
    if (!m_marked.empty())
        return static_cast<int>(m_marked.size());
    return currentIndex().isValid() ? 1 : 0;
}

std::vector<std::uint32_t> GridView::selectedSlots() const
{
    std::vector<std::uint32_t> slots;
    for (const auto& [slot, values] : m_marked)
        slots.push_back(slot);
    if (slots.empty() && currentIndex().isValid())
        slots.push_back(m_model.slotAt(currentIndex().row()));
    return slots;
}

std::vector<table::CapturedValues> GridView::capturedValues() const
{
    std::vector<table::CapturedValues> values;
    values.reserve(m_marked.size());
    for (const auto& [slot, captured] : m_marked)
        values.push_back(captured);
    return values;
}

// ---- layout and colours -------------------------------------------------------------------------

GridLayout GridView::layout() const
{
    GridLayout layout;
    for (int c = 0; c < m_model.columnCount(); ++c) {
        const MeasurementModel::Look& look = m_model.look(c);
        layout.columns.push_back({QString::fromLatin1(table::fieldSpec(m_model.column(c).field).name),
                                  m_widths[static_cast<std::size_t>(c)], m_header.visualIndex(c),
                                  m_header.titleState(c), look.color, look.alignment, look.font,
                                  fontMetrics().averageCharWidth()});
    }
    return layout;
}

void GridView::applyLayout(const GridLayout& layout)
{
    // A stored layout wins over the widths taken from the contents, but never cuts a number, a date
    // or a time of this page.
    updateMinimumWidths();
    for (const ColumnLayout& stored : layout.columns) {
        const auto c = [&]() -> int {
            for (int i = 0; i < m_model.columnCount(); ++i) {
                const QString name = QString::fromLatin1(table::fieldSpec(m_model.column(i).field).name);
                if (name.compare(stored.fieldName, Qt::CaseInsensitive) == 0)
                    return i;
            }
            return -1;
        }();
        if (c < 0)
            continue;
        // Widths follow the font they were taken in; a layout of plain pixels is read as it stands.
        if (stored.width > 0) {
            const int unit = fontMetrics().averageCharWidth();
            m_widths[static_cast<std::size_t>(c)] =
                stored.widthUnit > 0 && unit > 0
                    ? static_cast<int>(static_cast<long long>(stored.width) * unit / stored.widthUnit)
                    : stored.width;
        }
        m_header.setTitleState(c, stored.titleState);
        m_model.setLook(c, {stored.color, stored.alignment, stored.font});
    }
    fitColumns();
}

QColor GridView::currentColumnColor() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model.look(current.column()).color : QColor();
}

bool GridView::setCurrentColumnColor(const QColor& color)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return false;
    setColumnColor(current.column(), color);
    return true;
}

void GridView::clearColumnColors()
{
    for (int c = 0; c < m_model.columnCount(); ++c)
        setColumnColor(c, {});
}

void GridView::setColumnColor(int column, const QColor& color)
{
    MeasurementModel::Look look = m_model.look(column);
    look.color = color;
    m_model.setLook(column, look);
}

} // namespace darni::view
