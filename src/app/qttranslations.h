// Qt's own texts in Russian: the buttons and labels of its standard dialogs ("Отмена", "Открыть",
// "Сохранить"…), so that nothing around the program's own Russian texts speaks English.
#pragma once

#include <QLocale>

class QTranslator;

namespace darni::app {

// The program speaks Russian whatever the session's locale (LANG=en_US or none at all): Qt's own
// texts too, and the numbers, sizes and dates its widgets format (a file dialog's "КБ", not "KiB").
// Returns false when Qt's translations are not installed (its dialogs then keep their English).
bool speakRussian(QTranslator& translator);

// Loads Qt's Russian texts into `translator` from where Qt keeps its translations; false when they
// are not installed (the standard dialogs then keep Qt's English, the program's own texts stay).
bool loadRussianQtTexts(QTranslator& translator);

} // namespace darni::app
