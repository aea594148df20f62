// "Вид → Отбор строк…".
#include "selectiondialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace darni::app {

namespace {
// Both date edits show and take day.month.year and 24-hour time down to the second.
const QString kMomentFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
// A list shows this many values before it scrolls.
constexpr int kVisibleValues = 5;
} // namespace

QString SelectionDialog::caption()
{
    return QStringLiteral("Отбор строк");
}

// Builds one check item per offered value, parented to the dialog.
QListWidget* SelectionDialog::valueList(const QString& objectName, const QStringList& values,
                                        const QStringList& checked)
{
    auto* list = new QListWidget(this);
    list->setObjectName(objectName);
    for (const QString& value : values) {
        auto* item = new QListWidgetItem(value, list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // A value is checked when the current selection holds it, ignoring case, so "бетон" in the
        // selection checks an offered "Бетон".
        const bool on = checked.contains(value, Qt::CaseInsensitive);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // The height is capped at kVisibleValues rows plus the frame, so long lists scroll instead of
    // stretching the form.
    list->setMaximumHeight(list->sizeHintForRow(0) * kVisibleValues + 2 * list->frameWidth());
    return list;
}

// Returns the texts of the checked items in list order. An all-unchecked list gives an empty list,
// which selection() passes on as "no restriction".
QStringList SelectionDialog::checkedIn(const QListWidget& list)
{
    QStringList checked;
    for (int i = 0; i < list.count(); ++i) {
        if (list.item(i)->checkState() == Qt::Checked)
            checked << list.item(i)->text();
    }
    return checked;
}

SelectionDialog::SelectionDialog(const SelectionChoices& choices, const table::RowSelection& current, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectionForm"));
    setWindowTitle(caption());
    setModal(true);

    // An invalid moment, such as an unset earliest or latest, starts the edit at the current time
    // instead.
    const auto momentEdit = [this](const QString& name, const QDateTime& shown) {
        auto* edit = new QDateTimeEdit(shown.isValid() ? shown : QDateTime::currentDateTime(), this);
        edit->setObjectName(name);
        edit->setDisplayFormat(kMomentFormat);
        edit->setCalendarPopup(true);
        return edit;
    };
    m_useFrom = new QCheckBox(QStringLiteral("с"), this);
    m_useFrom->setObjectName(QStringLiteral("SelectionUseFrom"));
    // The check box alone says whether the bound applies. The edit always holds a moment: the
    // current bound, or otherwise the page's earliest (or, for "по", its latest).
    m_useFrom->setChecked(current.from.has_value());
    m_from = momentEdit(QStringLiteral("SelectionFrom"), current.from.value_or(choices.earliest));
    m_useTo = new QCheckBox(QStringLiteral("по"), this);
    m_useTo->setObjectName(QStringLiteral("SelectionUseTo"));
    m_useTo->setChecked(current.to.has_value());
    m_to = momentEdit(QStringLiteral("SelectionTo"), current.to.value_or(choices.latest));
    auto* range = new QHBoxLayout;
    range->addWidget(m_useFrom);
    range->addWidget(m_from);
    range->addWidget(m_useTo);
    range->addWidget(m_to);
    range->addStretch();

    m_modes = valueList(QStringLiteral("SelectionModes"), choices.modes, current.modes);
    m_dependences = valueList(QStringLiteral("SelectionDependences"), choices.dependences, current.dependences);
    m_types = valueList(QStringLiteral("SelectionTypes"), choices.types, current.types);
    m_materials = valueList(QStringLiteral("SelectionMaterials"), choices.materials, current.materials);
    // Joined with "; " so that selection() reads the same comments back: it splits on ';' and
    // trims.
    m_comment = new QLineEdit(current.comments.join(QStringLiteral("; ")), this);
    m_comment->setObjectName(QStringLiteral("SelectionComment"));
    m_comment->setPlaceholderText(QStringLiteral("текст в примечании; несколько — через \";\""));
    m_marked = new QCheckBox(QStringLiteral("Только строки, отмеченные в таблице"), this);
    m_marked->setObjectName(QStringLiteral("SelectionMarked"));
    m_marked->setChecked(current.markedSlots.has_value());
    // Also enabled when the current selection already uses marked rows, so that condition can be
    // switched off after the marks are gone.
    m_marked->setEnabled(choices.rowsMarked || current.markedSlots.has_value());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Дата и время:"), range);
    // The modes list is still built when no modes are offered, so selection() always has a list to
    // read; an empty one gives no mode condition.
    if (!choices.modes.isEmpty())
        form->addRow(QStringLiteral("Вид прозвучивания:"), m_modes);
    form->addRow(QStringLiteral("Зависимость:"), m_dependences);
    form->addRow(QStringLiteral("Тип изделия:"), m_types);
    form->addRow(QStringLiteral("Материал:"), m_materials);
    form->addRow(QStringLiteral("Примечание содержит:"), m_comment);
    form->addRow(QString(), m_marked);

    auto* note = new QLabel(QStringLiteral("Условия разных полей действуют вместе (и), отмеченные значения одного "
                                           "поля — на выбор (или). Ничего не отмечено — поле не ограничивает."),
                            this);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Default button texts are replaced explicitly, so the buttons read in Russian whatever Qt's
    // translation holds.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Отобрать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

// Builds the conditions from the widgets; an unchecked bound leaves `from` or `to` unset.
table::RowSelection SelectionDialog::selection() const
{
    table::RowSelection s;
    if (m_useFrom->isChecked())
        s.from = m_from->dateTime();
    if (m_useTo->isChecked())
        s.to = m_to->dateTime();
    s.modes = checkedIn(*m_modes);
    s.dependences = checkedIn(*m_dependences);
    s.types = checkedIn(*m_types);
    s.materials = checkedIn(*m_materials);
    // Comments are split on ';' and trimmed. For "трещина; ;скол ", SkipEmptyParts drops nothing,
    // since " " is not empty, and the trim check drops it, giving "трещина" and "скол".
    for (const QString& text : m_comment->text().split(u';', Qt::SkipEmptyParts)) {
        if (!text.trimmed().isEmpty())
            s.comments << text.trimmed();
    }
    return s;
}

bool SelectionDialog::onlyMarkedRows() const
{
    // Whether marked rows count is reported apart from selection(), since the slots are the
    // caller's to fill in.
    return m_marked->isChecked();
}

} // namespace darni::app
