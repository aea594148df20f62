// The work journal, to read and to send.
#include "journalwindow.h"

#include "mainwindow.h"
#include "userdialogs.h"

#include "files/atomicfile.h"
#include "files/journal.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace darni::app {

namespace {
const QString kTextFilter = QStringLiteral("Текстовый файл|*.txt");
const QString kTextSuffix = QStringLiteral("txt");
constexpr QSize kInitialSize(760, 480);
} // namespace

QString JournalWindow::caption()
{
    // Also used as the window title, so the menu command and the window share one text.
    return QStringLiteral("Журнал работы");
}

// The journal is read once, here: the text shown is a snapshot taken when the window opens, and
// shownText returns exactly that snapshot.
JournalWindow::JournalWindow(UserDialogs& dialogs, const QString& directory, QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs), m_directory(directory), m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(caption());
    resize(kInitialSize);

    auto* where = new QLabel(QStringLiteral("Передачи, команды над таблицами и ошибки; значения измерений сюда не "
                                            "попадают. Файл: %1")
                                 .arg(QDir::toNativeSeparators(files::journal::path())),
                             this);
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setObjectName(QStringLiteral("JournalText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QString journal = files::journal::read();
    // For an empty journal the placeholder is what shownText returns, but saveCopy still writes
    // the journal itself.
    m_text->setPlainText(journal.isEmpty() ? QStringLiteral("Журнал пока пуст.") : journal);
    // Opens scrolled to the bottom of the text rather than at its first line.
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* save = buttons->addButton(QStringLiteral("Сохранить копию…"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("JournalSaveCopy"));
    // The button ignores saveCopy's result; the dialogs report how the save went.
    connect(save, &QPushButton::clicked, this, [this] { (void)saveCopy(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(where);
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
}

QString JournalWindow::shownText() const
{
    return m_text->toPlainText();
}

bool JournalWindow::saveCopy()
{
    // The journal is read again inside the write function, so the copy may hold lines written
    // after the window opened. The write goes through AtomicFile and is committed only after the
    // whole text is written.
    return m_dialogs.saveOutput(this, m_directory, kTextFilter, kTextSuffix, MainWindow::applicationTitle(),
                                [](const QString& path) {
                                    files::AtomicFile file(path);
                                    file.write(files::journal::read().toUtf8());
                                    file.commit();
                                });
}

} // namespace darni::app
