// "Справка → Журнал работы": the work journal as it stands, to read and to save a copy of for support.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace darni::app {

class UserDialogs;

class JournalWindow : public QDialog
{
    Q_OBJECT
public:
    static QString caption(); // "Журнал работы"

    JournalWindow(UserDialogs& dialogs, const QString& directory, QWidget* parent = nullptr);

    QString shownText() const;
    // Asks for a file and writes the journal into it; false when nothing was written.
    bool saveCopy();

private:
    UserDialogs& m_dialogs;
    QString m_directory;
    QPlainTextEdit* m_text = nullptr;
};

} // namespace darni::app
