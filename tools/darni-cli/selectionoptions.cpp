// The options that choose a page's rows.
#include "selectionoptions.h"

#include <QStringList>

namespace darni::cli {

namespace {
// The forms a moment may be given in: as the grid shows dates and times, and as ISO 8601.
const char* const kMomentForms[] = {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm",    "yyyy-MM-ddTHH:mm:ss",
                                    "yyyy-MM-ddTHH:mm",    "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"};
// Tried only after every moment form has failed, so a text with a time never falls back to its
// date alone.
const char* const kDateForms[] = {"dd.MM.yyyy", "yyyy-MM-dd"};
const QTime kLastSecond(23, 59, 59);

QCommandLineOption valueOption(const char* name, const QString& description, const QString& value)
{
    return QCommandLineOption(QString::fromLatin1(name), description, value);
}
} // namespace

// The trimmed text is tried against each form in the order listed, and the first valid parse wins;
// text that matches no form gives nothing rather than an invalid moment.
std::optional<QDateTime> momentOf(const QString& text, bool endOfDay)
{
    const QString trimmed = text.trimmed();
    for (const char* form : kMomentForms) {
        const QDateTime moment = QDateTime::fromString(trimmed, QString::fromLatin1(form));
        if (moment.isValid())
            return moment;
    }
    for (const char* form : kDateForms) {
        const QDate date = QDate::fromString(trimmed, QString::fromLatin1(form));
        if (date.isValid())
            return QDateTime(date, endOfDay ? kLastSecond : QTime(0, 0));
    }
    return std::nullopt;
}

SelectionOptions::SelectionOptions()
    : m_from(valueOption("from", QStringLiteral("Только строки не раньше МОМЕНТА: ДД.ММ.ГГГГ [ЧЧ:ММ[:СС]]."),
                         QStringLiteral("МОМЕНТ"))),
      m_to(valueOption("to", QStringLiteral("Только строки не позже МОМЕНТА (дата без времени — весь ее день)."),
                       QStringLiteral("МОМЕНТ"))),
      m_mode(valueOption("mode", QStringLiteral("Только этот вид прозвучивания (можно несколько раз: или)."),
                         QStringLiteral("ВИД"))),
      m_dependence(valueOption("dependence",
                               QStringLiteral("Только эта зависимость (на странице ПЕЛТА2-ТР5 — № зависимости)."),
                               QStringLiteral("ЗАВИСИМОСТЬ"))),
      m_type(valueOption("type", QStringLiteral("Только этот тип изделия (можно несколько раз: или)."),
                         QStringLiteral("ТИП"))),
      m_material(valueOption("material", QStringLiteral("Только этот материал (можно несколько раз: или)."),
                             QStringLiteral("МАТЕРИАЛ"))),
      m_comment(valueOption("comment", QStringLiteral("Только строки, в примечании которых есть ТЕКСТ."),
                            QStringLiteral("ТЕКСТ")))
{
}

// read queries these same option objects, so they must be added to the parser before it processes
// the arguments.
void SelectionOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({m_from, m_to, m_mode, m_dependence, m_type, m_material, m_comment});
}

// Checks run in a fixed order: both moments, then their order, then the five lists; the first
// failure returns no selection with its sentence, and success returns an empty refusal.
SelectionOptions::Reading SelectionOptions::read(const QCommandLineParser& parser) const
{
    table::RowSelection selection;
    // An unset option leaves its bound empty and refuses nothing; a set one that is no moment
    // yields a sentence naming the value and the option, such as --to.
    const auto moment = [&parser](const QCommandLineOption& option, bool endOfDay,
                                  std::optional<QDateTime>& into) -> QString {
        if (!parser.isSet(option))
            return {};
        const QString value = parser.value(option);
        into = momentOf(value, endOfDay);
        return into ? QString()
                    : QStringLiteral("\"%1\" — не дата: --%2 ждет ДД.ММ.ГГГГ или ДД.ММ.ГГГГ ЧЧ:ММ[:СС].")
                          .arg(value, option.names().constFirst());
    };
    // A braced list evaluates its elements left to right, so both options are parsed before either
    // refusal is looked at, and a bad --from is reported ahead of a bad --to.
    for (const QString& refusal : {moment(m_from, false, selection.from), moment(m_to, true, selection.to)}) {
        if (!refusal.isEmpty())
            return {std::nullopt, refusal};
    }
    // Equal dates pass: --from 01.03.2024 --to 01.03.2024 spans 00:00:00 to 23:59:59 of that day,
    // while --to 29.02.2024 with that --from is refused.
    if (selection.from && selection.to && *selection.from > *selection.to)
        return {std::nullopt, QStringLiteral("--from позже --to: таких строк быть не может.")};
    // Each repetition is trimmed and kept in order; one blank value refuses the whole option, and
    // an unset option gives an empty list, which is not a refusal.
    const auto values = [&parser](const QCommandLineOption& option) -> std::optional<QStringList> {
        QStringList listed;
        for (const QString& value : parser.values(option)) {
            if (value.trimmed().isEmpty())
                return std::nullopt;
            listed << value.trimmed();
        }
        return listed;
    };
    // Pairs each repeatable option with the selection list it fills, so one loop reads them all.
    const std::pair<const QCommandLineOption*, QStringList*> lists[] = {{&m_mode, &selection.modes},
                                                                        {&m_dependence, &selection.dependences},
                                                                        {&m_type, &selection.types},
                                                                        {&m_material, &selection.materials},
                                                                        {&m_comment, &selection.comments}};
    for (const auto& [option, into] : lists) {
        const auto listed = values(*option);
        if (!listed)
            return {std::nullopt, QStringLiteral("--%1 ждет непустое значение.").arg(option->names().constFirst())};
        *into = *listed;
    }
    return {selection, {}};
}

} // namespace darni::cli
