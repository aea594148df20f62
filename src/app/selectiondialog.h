// "Вид → Отбор строк…": the engineer chooses one structure's rows: a range of date and time, and among
// the values the page holds, sounding modes, dependences, product types and materials (several of one
// are alternatives), a text in the comment, and whether only the rows marked in the grid count.
#pragma once

#include "table/rowselection.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QListWidget;

namespace darni::app {

// What the page offers to choose from.
struct SelectionChoices
{
    QStringList modes;
    QStringList dependences;
    QStringList types;
    QStringList materials;
    QDateTime earliest;
    QDateTime latest;
    bool rowsMarked = false; // rows are marked in the grid now
};

class SelectionDialog : public QDialog
{
    Q_OBJECT
public:
    static QString caption(); // "Отбор строк"

    SelectionDialog(const SelectionChoices& choices, const table::RowSelection& current, QWidget* parent = nullptr);
    // The conditions as the dialog holds them; the marked rows' slots are the caller's to fill in.
    table::RowSelection selection() const;
    bool onlyMarkedRows() const;

private:
    QListWidget* valueList(const QString& objectName, const QStringList& values, const QStringList& checked);
    static QStringList checkedIn(const QListWidget& list);

    QCheckBox* m_useFrom = nullptr;
    QCheckBox* m_useTo = nullptr;
    QDateTimeEdit* m_from = nullptr;
    QDateTimeEdit* m_to = nullptr;
    QListWidget* m_modes = nullptr;
    QListWidget* m_dependences = nullptr;
    QListWidget* m_types = nullptr;
    QListWidget* m_materials = nullptr;
    QLineEdit* m_comment = nullptr;
    QCheckBox* m_marked = nullptr;
};

} // namespace darni::app
