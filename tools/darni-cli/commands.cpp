// The commands of darni-cli: each parses its arguments, gives the workspace the command and prints
// what it left.
#include "commands.h"

#include "headlesstransfer.h"
#include "selectionoptions.h"

#include "charts/pagecharts.h"
#include "files/atomicfile.h"
#include "files/fileerror.h"
#include "files/journal.h"
#include "files/usererror.h"
#include "output/chartdata.h"
#include "output/csvexport.h"
#include "output/excelexport.h"
#include "output/report/reportpainter.h"
#include "output/summaryprotocol.h"
#include "printing/reportprinter.h"
#include "table/numbertext.h"
#include "table/recordkind.h"
#include "table/seriesspread.h"
#include "table/tablestatistics.h"
#include "transfer/transferfile.h"
#include "workspace/outputtarget.h"
#include "workspace/workspace.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPageRanges>
#include <QPrinter>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <utility>

namespace darni::cli {

using namespace darni::table;
using workspace::Workspace;

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Standard output through a file that remembers the system's error of its first failed write, so that
// a full disk and a closed pipe are told apart by their causes.
files::CheckedFile& standardOutput()
{
    static files::CheckedFile file;
    if (!file.isOpen())
        (void)file.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered);
    return file;
}

QTextStream& out()
{
    static QTextStream stream(&standardOutput());
    return stream;
}

// -q/--quiet: what a command did goes unsaid; data and failures are never silenced.
bool g_quiet = false;

// What a command did, for the person at the terminal: on standard error, so that standard output
// carries only data (dump, sort, info) and a redirection of it never fails for a sentence.
void say(const QString& line)
{
    if (!g_quiet && !line.isEmpty())
        err() << line << Qt::endl;
}

int fail(const QString& message)
{
    files::journal::write(QStringLiteral("Ошибка: ") + message);
    err() << message << Qt::endl;
    return kFailure;
}

// The command being run ("export"), for its help's usage line.
QString g_command;

// Help text lines are wrapped at words to this width, as a terminal shows them.
constexpr qsizetype kHelpWidth = 79;

// A paragraph wrapped at words.
QString wrapped(const QString& paragraph, qsizetype width = kHelpWidth)
{
    QStringList lines;
    QString line;
    for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(u'\n');
}

// The command's placeholders in order, for its help's list of arguments.
QStringList g_placeholders;

// What each placeholder of a command stands for, as the manual page names them.
const std::pair<const char16_t*, const char16_t*> kPlaceholders[] = {
    {u"ТАБЛИЦА.db", u"таблица измерений"},
    {u"ПЕРЕДАЧА", u"сохраненная передача прибора (.ornakimg)"},
    {u"ПОЛЕ", u"поле таблицы: N, DATE, TIME, P, R, D9 …"},
    {u"ФАЙЛ.xls|.xlsx|.csv", u"книга Excel 97-2003 или 2007+, или CSV"},
    {u"ФАЙЛ.pdf", u"отчет в PDF (без --printer)"},
    {u"ФАЙЛ.png|.pdf", u"картинка PNG или документ PDF"},
};

QString placeholderMeaning(const QString& name)
{
    for (const auto& [placeholder, meaning] : kPlaceholders) {
        if (name == QStringView(placeholder))
            return QString::fromUtf16(meaning);
    }
    return {};
}

void addPlaceholder(QCommandLineParser& parser, const QString& name)
{
    parser.addPositionalArgument(name, placeholderMeaning(name));
    g_placeholders << name;
}

// The list of arguments with each placeholder whole (Qt's own cuts a long one across lines).
QString argumentsSection()
{
    qsizetype column = 0;
    for (const QString& name : g_placeholders)
        column = std::max(column, name.size());
    const QString indent(2, u' ');
    QStringList lines{QStringLiteral("Аргументы:")};
    for (const QString& name : g_placeholders)
        lines << indent + name.leftJustified(column + 2) + placeholderMeaning(name);
    return lines.join(u'\n') + u'\n';
}

// The parser's help as a terminal tool's: the usage line names the program and its command, the
// description is wrapped at words, and the arguments are listed whole.
QString helpTextOf(const QCommandLineParser& parser)
{
    QString text = parser.helpText();
    const qsizetype arguments = text.indexOf(QStringLiteral("\nАргументы:"));
    if (arguments >= 0 && !g_placeholders.isEmpty())
        text = text.left(arguments + 1) + argumentsSection();
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty()) {
        const QString usage = lines.first();
        const qsizetype options = usage.indexOf(QStringLiteral(" ["));
        lines.first() =
            QStringLiteral("Использование: darni-cli ") + g_command + (options < 0 ? QString() : usage.mid(options));
    }
    if (lines.size() > 1)
        lines[1] = wrapped(lines[1]);
    return lines.join(u'\n');
}

// Parses the options; false (after printing why) when they are not the command's. --help prints the
// help and ends the process with 0.
bool parseOptions(QCommandLineParser& parser, const QStringList& arguments)
{
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Не сообщать о сделанном (данные и ошибки выводятся всегда)."));
    parser.addOption(quiet);
    if (!parser.parse(arguments)) {
        err() << parser.errorText() << '\n' << helpTextOf(parser);
        err().flush();
        return false;
    }
    if (parser.isSet(help)) {
        out() << helpTextOf(parser);
        out().flush();
        std::exit(finishOutput(0));
    }
    g_quiet = parser.isSet(quiet);
    if (parser.isSet(version)) {
        out() << versionText() << Qt::endl;
        std::exit(finishOutput(0));
    }
    return true;
}

// Parses a command's options and positional arguments; nothing (after printing why) when they do not
// fit, a usage error. --help prints the help and ends the process.
std::optional<QStringList> parse(QCommandLineParser& parser, const QStringList& arguments, const QString& description,
                                 const QStringList& positional)
{
    parser.setApplicationDescription(description);
    for (const QString& p : positional)
        addPlaceholder(parser, p);
    if (!parseOptions(parser, arguments))
        return std::nullopt;
    if (parser.positionalArguments().size() != positional.size()) {
        err() << helpTextOf(parser);
        return std::nullopt;
    }
    return parser.positionalArguments();
}

// Read: the table is opened only for reading. Write: for writing, or not at all. ReadOrMemory: for
// writing where it may be written, else for reading, the command then keeping its work in memory.
enum class Access { Read, Write, ReadOrMemory };

bool openIn(Workspace& workspace, const QString& path, Access access)
{
    switch (access) {
    case Access::Read:
        return workspace.openForReading(path);
    case Access::Write:
        return workspace.openForWriting(path);
    case Access::ReadOrMemory:
        return workspace.open(path);
    }
    return false;
}

// Closes the table as darni-cli leaves it: the index file, if any, stays, as only the program's closing
// removes it, and so does the undo copy. Says why the copy could not be kept.
void closeTable(Workspace& workspace)
{
    if (const auto warning = workspace.closeKeepingIndex())
        err() << *warning << Qt::endl;
}

// Opens the table on the page the program would show, runs `body` and closes the table. Commands that
// only read open the table only for reading: they change no byte of it and work on a table another
// program holds.
int onShownPage(const QString& path, Access access, const std::function<int(Workspace&)>& body,
                const table::RowSelection& selection = {})
{
    Workspace workspace;
    if (!openIn(workspace, path, access))
        return fail(workspace.openFailure());
    workspace.setSelection(selection);
    try {
        const int status = body(workspace);
        closeTable(workspace);
        return status;
    } catch (const files::UserError& e) {
        workspace.closeKeepingIndex();
        return fail(e.message());
    }
}

// Opens the table for writing on the page the program would show, runs `command`, which says what it
// did into `said`, and closes the table before anything is printed: the undo copy's state is recorded
// by then, so a closed pipe or a kill while printing can no longer part the copy from it.
int changeShownPage(const QString& path, const std::function<int(Workspace&, QStringList& said)>& command)
{
    QStringList said;
    const int status = onShownPage(path, Access::Write, [&](Workspace& workspace) { return command(workspace, said); });
    for (const QString& line : said)
        say(line);
    return status;
}

// An output's name that would land on a table, its undo copy or a kept transfer is refused as a bad
// argument, before any work: the exit code of a usage error.
std::optional<int> refusedOutput(const QString& target, const QString& table,
                                 workspace::OutputKind kind = workspace::OutputKind::Document)
{
    try {
        workspace::checkOutputTarget(target, table, kind);
    } catch (const workspace::OutputRefused& e) {
        err() << e.message() << Qt::endl;
        return kUsage;
    }
    return std::nullopt;
}

// An output's name whose extension must be one of `suffixes` (".pdf"), and that never lands on a table,
// an undo copy or a kept transfer; `written` begins the refusal ("Отчет записывается только в файл").
// Nothing when the name may be written, else the exit code of a usage error.
std::optional<int> refusedOutputName(const QString& target, const QString& table, const QStringList& suffixes,
                                     const QString& written)
{
    const bool known = std::any_of(suffixes.begin(), suffixes.end(), [&target](const QString& suffix) {
        return target.endsWith(suffix, Qt::CaseInsensitive);
    });
    if (!known) {
        err() << QStringLiteral("%1 %2, а не в %3.").arg(written, suffixes.join(QStringLiteral(" или ")), target)
              << Qt::endl;
        return kUsage;
    }
    return refusedOutput(target, table);
}

// The rows the selection options chose; nothing, after saying why (a usage error), for a malformed value.
std::optional<table::RowSelection> chosenRows(const SelectionOptions& options, const QCommandLineParser& parser)
{
    const SelectionOptions::Reading reading = options.read(parser);
    if (!reading.selection)
        err() << reading.refusal << Qt::endl;
    return reading.selection;
}

// Opens the table only for reading with the rows the selection options chose, runs `body` and closes
// the table, as onShownPage() does; a malformed choice is a usage error.
int onChosenRows(const SelectionOptions& options, const QCommandLineParser& parser, const QString& path,
                 const std::function<int(Workspace&)>& body)
{
    const auto chosen = chosenRows(options, parser);
    if (!chosen)
        return kUsage;
    return onShownPage(path, Access::Read, body, *chosen);
}

// Before a transfer is taken: the table to append to opened (and locked), or the table to create
// known to be replaceable. Why not, when it is neither.
std::optional<QString> makeReady(Workspace& workspace, const QString& path, bool append)
{
    if (!append) {
        try {
            Workspace::checkCreatable(path);
        } catch (const files::UserError& e) {
            return e.message();
        }
        return std::nullopt;
    }
    if (!workspace.openForWriting(path))
        return workspace.openFailure();
    return std::nullopt;
}

// As "Создать" or "Дополнить" do once the data are in; the table is closed when it returns and `said`
// holds what to tell. A received transfer goes to `keeper`, which keeps it before a word goes out: a
// closed pipe must not cost it.
void takeTransfer(Workspace& workspace, const QString& path, const transfer::Transfer& received, bool append,
                  workspace::TransferKeeper* keeper, QStringList& said)
{
    const workspace::TakenTransfer taken = workspace.takeTransfer(
        path, received, append ? workspace::TransferTarget::OpenTable : workspace::TransferTarget::NewTable, keeper);
    if (append) {
        for (const QString& message : taken.messages)
            said << taken.messageCaption + QStringLiteral(": ") + message;
    } else {
        said << QStringLiteral("Создана таблица %1: записей %2").arg(path).arg(taken.added());
        if (workspace.canUndo())
            said << QStringLiteral("Прежняя таблица %1 сохранена как копия для отмены: ее вернет команда "
                                   "\"darni-cli undo %1\".")
                        .arg(path);
    }
    closeTable(workspace);
    if (!taken.kept.failure.isEmpty())
        err() << taken.kept.failure << Qt::endl;
    if (!taken.kept.path.isEmpty())
        said << taken.kept.whereKept();
}

// "--append" of receive and decode: the table takes the newer records, as "Дополнить" does.
QCommandLineOption appendOption()
{
    return {QStringLiteral("append"),
            QStringLiteral("Добавить в ТАБЛИЦА.db записи новее хранящихся, как \"Дополнить\" (без этого ТАБЛИЦА.db "
                           "создается, как \"Создать\").")};
}

} // namespace

int receiveCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption append = appendOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Искать прибор только на устройстве УСТРОЙСТВО (без этого на COM1, затем на COM2, с "
                       "устройствами, выбранными в программе командой \"Порт прибора…\")."),
        QStringLiteral("УСТРОЙСТВО"));
    const QCommandLineOption save(
        QStringLiteral("save-image"),
        QStringLiteral("Сохранить принятые данные еще и в файле ФАЙЛ (для ornak-sim --image и darni-cli decode)."),
        QStringLiteral("ФАЙЛ"));
    parser.addOptions({append, port, save});
    const auto positional = parse(
        parser, arguments, QStringLiteral("Принимает память прибора ОРНАК-ТР5 и создает таблицу или дополняет ее."),
        {QStringLiteral("ТАБЛИЦА.db")});
    if (!positional)
        return kUsage;

    // What would stop the table taking the data is found before the instrument is asked.
    const QString path = positional->at(0);
    if (parser.isSet(save)) {
        if (const auto refused = refusedOutput(parser.value(save), path, workspace::OutputKind::SavedTransfer))
            return *refused;
    }
    Workspace workspace;
    if (const auto refused = makeReady(workspace, path, parser.isSet(append)))
        return fail(*refused);

    HeadlessTransfer transfer(parser.value(port));
    const TransferOutcome outcome = transfer.run();
    if (!outcome.ok()) {
        const QString message = outcome.message.isEmpty() ? QStringLiteral("Прием данных прерван.") : outcome.message;
        return fail(outcome.cause.isEmpty() ? message : message + QLatin1Char('\n') + outcome.cause);
    }
    const transfer::Transfer& received = transfer.received();
    if (parser.isSet(save)) {
        try {
            transfer::saveTransferFile(parser.value(save), received);
        } catch (const files::UserError& e) {
            err() << e.message() << Qt::endl;
        }
    }
    try {
        QStringList said;
        workspace::KeepTransferAtOnce keeper;
        takeTransfer(workspace, path, received, parser.isSet(append), &keeper, said);
        for (const QString& line : said)
            say(line);
        return 0;
    } catch (const files::UserError& e) {
        // The message says where the data were rescued to.
        return fail(e.message() +
                    QStringLiteral(" Таблицу из сохранённой передачи делает команда \"darni-cli decode\"."));
    }
}

int decodeCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption append = appendOption();
    parser.addOption(append);
    const auto positional = parse(
        parser, arguments,
        QStringLiteral("Создает ТАБЛИЦА.db из сохраненной передачи, как \"Создать\" после приема, или добавляет ее "
                       "новые записи."),
        {QStringLiteral("ПЕРЕДАЧА"), QStringLiteral("ТАБЛИЦА.db")});
    if (!positional)
        return kUsage;
    const QString& imagePath = positional->at(0);
    const QString& tablePath = positional->at(1);
    try {
        Workspace workspace;
        if (const auto refused = makeReady(workspace, tablePath, parser.isSet(append)))
            return fail(*refused);
        const transfer::SavedTransfer saved = Workspace::readSavedTransfer(imagePath);
        if (!saved.checksummed)
            err() << Workspace::uncheckedTransferWarning(imagePath) << Qt::endl;
        QStringList said;
        takeTransfer(workspace, tablePath, saved.transfer, parser.isSet(append), nullptr, said);
        for (const QString& line : said)
            say(line);
        return 0;
    } catch (const files::UserError& e) {
        return fail(e.message());
    }
}

namespace {
// A JSON number as a person would write it: the shortest digits that give the value back.
QString jsonNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A figure rounded to a tenth, with that one decimal at most, as the text form shows it.
QString jsonTenth(double value)
{
    QString text = QString::number(value, 'f', 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString jsonString(const QString& text)
{
    // QJsonValue escapes what JSON needs escaped; the array brackets around it are dropped.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// An object of members already written as JSON, in the order given.
QString jsonObject(const std::vector<std::pair<QString, QString>>& members, const QString& indent = {})
{
    const QString inner = indent + QStringLiteral("  ");
    QStringList lines;
    for (const auto& [key, value] : members)
        lines << inner + jsonString(key) + QStringLiteral(": ") + value;
    return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QLatin1Char('\n') + indent + QLatin1Char('}');
}

// One series' spread; its figures null when the series has no value.
QString spreadJson(const output::ChartSeries& series, const SeriesSpread& x)
{
    const auto figure = [&x](double value) { return x.count == 0 ? QStringLiteral("null") : jsonTenth(value); };
    return jsonObject({{QStringLiteral("field"),
                        jsonString(QString::fromLatin1(fieldSpec(series.field).name.data(),
                                                       static_cast<qsizetype>(fieldSpec(series.field).name.size())))},
                       {QStringLiteral("title"), jsonString(QString::fromUtf16(series.title))},
                       {QStringLiteral("n"), QString::number(x.count)},
                       {QStringLiteral("mean"), figure(x.mean)},
                       {QStringLiteral("s"), figure(x.standardDeviation)},
                       {QStringLiteral("v_percent"), figure(x.variationPercent)}},
                      QStringLiteral("    "));
}

// The three figures of a field; null when the page has no value of it (a 0 would pass for a figure).
QString minMeanMax(bool any, double minimum, double mean, double maximum)
{
    const auto figure = [any](double value) { return any ? jsonNumber(value) : QStringLiteral("null"); };
    return jsonObject({{QStringLiteral("min"), figure(minimum)},
                       {QStringLiteral("mean"), figure(mean)},
                       {QStringLiteral("max"), figure(maximum)}},
                      QStringLiteral("  "));
}

// Whether any row of the page has a value of the field.
bool anyValue(const RecordView& rows, Field field)
{
    for (int row = 0; row < rows.size(); ++row) {
        if (!rows.isNull(row, field))
            return true;
    }
    return false;
}

// A stored "ДД.ММ.ГГГГ ЧЧ:ММ:СС" as programs read a moment: ISO 8601, "2024-03-01T08:31:05".
QString isoStamp(const QString& stored)
{
    const QDateTime when = QDateTime::fromString(stored, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return when.isValid() ? when.toString(Qt::ISODate) : QString();
}

// The selection the figures are of: its conditions in words and the rows it took of the page's; null
// for the whole page.
QString selectionJson(Workspace& workspace)
{
    if (workspace.selection().isEmpty())
        return QStringLiteral("null");
    return jsonObject({{QStringLiteral("conditions"), jsonString(workspace.selection().inWords())},
                       {QStringLiteral("rows"), QString::number(workspace.pageRows().size())},
                       {QStringLiteral("page_rows"), QString::number(workspace.pageRowCountUnselected())}},
                      QStringLiteral("  "));
}

// What "info" tells, for programs: the same figures as the text, under stable English keys.
QString infoJson(const QString& path, Workspace& workspace, const workspace::TableSummary& s, const TableStatistics& f,
                 const std::vector<std::pair<output::ChartSeries, SeriesSpread>>& spreads)
{
    const RecordView rows = workspace.pageRows();
    QStringList spreadItems;
    for (const auto& [series, x] : spreads)
        spreadItems << QStringLiteral("    ") + spreadJson(series, x);
    const QString spreadArray =
        QStringLiteral("[\n") + spreadItems.join(QStringLiteral(",\n")) + QStringLiteral("\n  ]");
    const auto stamp = [](const QString& text) {
        const QString iso = isoStamp(text);
        return iso.isEmpty() ? QStringLiteral("null") : jsonString(iso);
    };
    const RecordKind page = workspace.page().value_or(RecordKind::Ultrasonic);
    const QString indent = QStringLiteral("  ");
    return jsonObject({
               {QStringLiteral("table"), jsonString(path)},
               {QStringLiteral("rows"), jsonObject({{QStringLiteral("ultrasonic"), QString::number(s.ultrasonic)},
                                                    {QStringLiteral("pull_off"), QString::number(s.pullOff)},
                                                    {QStringLiteral("other"), QString::number(s.other)}},
                                                   indent)},
               {QStringLiteral("page"),
                jsonObject(
                    {{QStringLiteral("kind"), jsonString(page == RecordKind::PullOff ? QStringLiteral("pull_off")
                                                                                     : QStringLiteral("ultrasonic"))},
                     {QStringLiteral("title"), jsonString(pageTitle(page))},
                     {QStringLiteral("rows"), QString::number(s.pageRows)}},
                    indent)},
               {QStringLiteral("p"), minMeanMax(anyValue(rows, Field::P), f.minP, f.meanP, f.maxP)},
               {QStringLiteral("r"), minMeanMax(anyValue(rows, Field::R), f.minR, f.meanR, f.maxR)},
               {QStringLiteral("earliest"), stamp(s.earliest)},
               {QStringLiteral("latest"), stamp(s.latest)},
               {QStringLiteral("spread"), spreadArray},
               {QStringLiteral("selection"), selectionJson(workspace)},
           }) +
           QLatin1Char('\n');
}
} // namespace

int infoCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const SelectionOptions selecting;
    selecting.addTo(parser);
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("Вывести те же сведения одним объектом JSON (для программ): числа — "
                       "числами, даты — строками ISO 8601 \"ГГГГ-ММ-ДДTЧЧ:ММ:СС\"; чего нет — null."));
    parser.addOption(json);
    const auto positional =
        parse(parser, arguments, QStringLiteral("Число строк каждого вида, статистика и даты таблицы."),
              {QStringLiteral("ТАБЛИЦА.db")});
    if (!positional)
        return kUsage;
    return onChosenRows(selecting, parser, positional->at(0), [&](Workspace& workspace) {
        const workspace::TableSummary s = workspace.summary();
        const TableStatistics& f = workspace.statistics();
        const RecordView rows = workspace.pageRows();
        // The page's two series, as its charts draw them: velocity and strength, or force and strength.
        const output::PageSeries& series = output::seriesOf(workspace.page().value_or(RecordKind::Ultrasonic));
        const std::vector<std::pair<output::ChartSeries, SeriesSpread>> spreads = {
            {series.first, spreadOf(rows, series.first.field)}, {series.second, spreadOf(rows, series.second.field)}};
        if (parser.isSet(json)) {
            out() << infoJson(positional->at(0), workspace, s, f, spreads);
            return 0;
        }
        const auto triple = [](double a, double b, double c) {
            return numberText(a) + QLatin1Char('/') + numberText(b) + QLatin1Char('/') + numberText(c);
        };
        out() << "Таблица: " << positional->at(0) << '\n'
              << "Строк " << pageTitle(RecordKind::Ultrasonic) << ": " << s.ultrasonic << '\n'
              << "Строк " << pageTitle(RecordKind::PullOff) << ": " << s.pullOff << '\n'
              << "Строк другого вида: " << s.other << '\n'
              << "Страница: " << pageTitle(workspace.page().value_or(RecordKind::Ultrasonic)) << ", строк "
              << s.pageRows << '\n';
        if (!workspace.selection().isEmpty())
            out() << workspace.selectionNote() << ": " << workspace.selection().inWords() << '\n';
        out() << "P (мин/сред/макс): " << triple(f.minP, f.meanP, f.maxP) << '\n'
              << "R (мин/сред/макс): " << triple(f.minR, f.meanR, f.maxR) << '\n'
              << "Даты: "
              << (s.earliest.isEmpty() ? QStringLiteral("нет") : s.earliest + QStringLiteral(" — ") + s.latest) << '\n';
        // The spread engineers report beside the mean, over the rows that have a value.
        for (const auto& [which, x] : spreads) {
            const QString title = QString::fromUtf16(which.title);
            if (x.count == 0) {
                // No value at all is no mean of 0.
                out() << title << ": нет значений" << '\n';
                continue;
            }
            out() << QStringLiteral("%1: n %2, среднее %3, S %4, V %5 %")
                         .arg(title)
                         .arg(x.count)
                         .arg(numberText(roundToTenth(x.mean)), numberText(roundToTenth(x.standardDeviation)),
                              numberText(roundToTenth(x.variationPercent)))
                  << '\n';
        }
        out().flush();
        return 0;
    });
}

namespace {
// The page's rows as CSV, a piece at a time, through the checked standard output. A failed write is
// told with its cause by finishOutput(), as every command's is.
int writeCsv(Workspace& workspace, output::CsvDialect dialect)
{
    out().flush();
    bool written = true;
    output::writePageCsv(
        workspace.pageRows(), workspace.page().value_or(RecordKind::Ultrasonic), dialect,
        [&written](const QByteArray& piece) { written = written && standardOutput().write(piece) == piece.size(); });
    return written ? 0 : kFailure;
}
} // namespace

int dumpCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const SelectionOptions selecting;
    selecting.addTo(parser);
    const QCommandLineOption excel(
        QStringLiteral("excel"),
        QStringLiteral("Вывести то, что пишет \"Экспорт в CSV\": шестнадцать столбцов экспорта, \";\" между "
                       "значениями, десятичные запятые, метку порядка байтов."));
    parser.addOption(excel);
    const auto positional =
        parse(parser, arguments,
              QStringLiteral("Выводит строки показываемой страницы в CSV (UTF-8) в порядке страницы: k-я строка после "
                             "заголовка — строка с позицией k, как ее понимает delete --rows."),
              {QStringLiteral("ТАБЛИЦА.db")});
    if (!positional)
        return kUsage;
    return onChosenRows(selecting, parser, positional->at(0), [&](Workspace& workspace) {
        // "--excel": the bytes "Экспорт в CSV" writes.
        return writeCsv(workspace, parser.isSet(excel) ? output::CsvDialect::RussianSpreadsheet
                                                       : output::CsvDialect::StoredFields);
    });
}

int sortCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption descending(QStringLiteral("descending"), QStringLiteral("Сортировать по убыванию."));
    parser.addOption(descending);
    const auto positional =
        parse(parser, arguments,
              QStringLiteral("Сортирует страницу по полю FIELD через тег \"tab1\", как щелчок по заголовку столбца, и "
                             "выводит ее строки в CSV. Индексный файл остается рядом с таблицей; таблицу только для "
                             "чтения сортирует в памяти."),
              {QStringLiteral("ТАБЛИЦА.db"), QStringLiteral("ПОЛЕ")});
    if (!positional)
        return kUsage;
    // A table that may not be written is sorted in memory, as the window sorts it: no index file.
    return onShownPage(positional->at(0), Access::ReadOrMemory, [&](Workspace& workspace) {
        const Field field = DbfTable::fieldNamed(positional->at(1).toStdString());
        workspace.sortBy(workspace.page().value_or(RecordKind::Ultrasonic), field, parser.isSet(descending));
        return writeCsv(workspace, output::CsvDialect::StoredFields);
    });
}

int exportCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const SelectionOptions selecting;
    selecting.addTo(parser);
    const auto positional =
        parse(parser, arguments,
              QStringLiteral("Записывает показываемую страницу в файл, формат которого задает расширение: .xls — книга "
                             "Excel 97-2003, как \"Экспорт в Excel\"; .xlsx — книга Excel 2007+ в порядке страницы, "
                             "как \"Экспорт в Excel 2007+ (.xlsx)\"; .csv — как \"Экспорт в CSV\". Существующий файл "
                             "заменяется."),
              {QStringLiteral("ТАБЛИЦА.db"), QStringLiteral("ФАЙЛ.xls|.xlsx|.csv")});
    if (!positional)
        return kUsage;
    const QString target = positional->at(1);
    // The file's name says what it holds: a workbook is never written under another format's name.
    using Export = void (Workspace::*)(const QString&);
    static const std::pair<QLatin1StringView, Export> kFormats[] = {
        {QLatin1StringView(".xls"), &Workspace::exportPage},
        {QLatin1StringView(".xlsx"), &Workspace::exportPageXlsx},
        {QLatin1StringView(".csv"), &Workspace::exportPageCsv},
    };
    const auto format = std::find_if(std::begin(kFormats), std::end(kFormats),
                                     [&](const auto& f) { return target.endsWith(f.first, Qt::CaseInsensitive); });
    if (format == std::end(kFormats)) {
        err() << QStringLiteral("Формат файла %1 неизвестен: darni-cli export пишет .xls, .xlsx и .csv.").arg(target)
              << Qt::endl;
        return kUsage;
    }
    if (const auto refused = refusedOutput(target, positional->at(0)))
        return *refused;
    return onChosenRows(selecting, parser, positional->at(0), [&](Workspace& workspace) {
        (workspace.*(format->second))(target);
        say(output::exportSuccessMessage(target));
        return 0;
    });
}

int printCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const SelectionOptions selecting;
    selecting.addTo(parser);
    const QCommandLineOption printerOption(
        QStringLiteral("printer"), QStringLiteral("Печатать на принтер ИМЯ вместо файла PDF."), QStringLiteral("ИМЯ"));
    const QCommandLineOption copiesOption(QStringLiteral("copies"), QStringLiteral("Число копий (с --printer)."),
                                          QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption pagesOption(
        QStringLiteral("pages"), QStringLiteral("Печатаемые страницы, например \"2-5\" или \"1,3\" (с --printer)."),
        QStringLiteral("СТРАНИЦЫ"));
    parser.addOptions({printerOption, copiesOption, pagesOption});
    parser.setApplicationDescription(
        QStringLiteral("Печатает отчет показываемой страницы в порядке таблицы: в файл PDF из листов A4 или, с "
                       "--printer, на принтер, с той же проверкой, что и в программе (лист A4, ориентация "
                       "отчета)."));
    addPlaceholder(parser, QStringLiteral("ТАБЛИЦА.db"));
    addPlaceholder(parser, QStringLiteral("ФАЙЛ.pdf"));
    if (!parseOptions(parser, arguments))
        return kUsage;
    const QStringList positional = parser.positionalArguments();
    const bool toPrinter = parser.isSet(printerOption);
    if (positional.size() != (toPrinter ? 1 : 2)) {
        err() << helpTextOf(parser);
        return kUsage;
    }
    bool copiesOk = false;
    const int copies = parser.value(copiesOption).toInt(&copiesOk);
    if (!copiesOk || copies < 1) {
        err() << QStringLiteral("\"%1\" — не число копий.").arg(parser.value(copiesOption)) << Qt::endl;
        return kUsage;
    }
    const QPageRanges pages = QPageRanges::fromString(parser.value(pagesOption));
    if (parser.isSet(pagesOption) && pages.isEmpty()) {
        err() << QStringLiteral("\"%1\" — не диапазон страниц.").arg(parser.value(pagesOption)) << Qt::endl;
        return kUsage;
    }
    if (!toPrinter) {
        // The report is a PDF, and its file's name says so: no other name, and never a table's.
        if (const auto refused = refusedOutputName(positional.at(1), positional.at(0), {QStringLiteral(".pdf")},
                                                   QStringLiteral("Отчет записывается только в файл")))
            return *refused;
    }

    return onChosenRows(selecting, parser, positional.at(0), [&](Workspace& workspace) {
        const auto report = workspace.reportPages();
        if (!report)
            return fail(QStringLiteral("Не удалось составить отчет."));
        if (!toPrinter) {
            output::report::writeReportPdf(*report, positional.at(1));
            say(QStringLiteral("Страниц: %1").arg(report->pageCount()));
            return 0;
        }
        QPrinter printer(QPrinter::HighResolution);
        printing::usePrinterNamed(printer, parser.value(printerOption));
        printer.setCopyCount(copies);
        printer.setPageRanges(pages);
        printing::printReport(*report, printer);
        say(QStringLiteral("Отправлено на принтер %1: страниц %2")
                .arg(parser.value(printerOption))
                .arg(report->pageCount()));
        return 0;
    });
}

namespace {
// "3,5-7" as the ranges it names, not counted out (a number alone is a range of one); nothing when a
// part is not a whole number or a range of them, or a range runs backwards.
std::optional<std::vector<workspace::PositionRange>> rangeList(const QString& text, bool ranges)
{
    std::vector<workspace::PositionRange> listed;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        bool ok = false;
        const double first = ends.first().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (ends.size() == 1) {
            listed.push_back({first, first});
            continue;
        }
        bool lastOk = false;
        const double last = ends.size() == 2 ? ends.last().trimmed().toDouble(&lastOk) : 0;
        if (!ranges || !lastOk || last < first || first != std::trunc(first) || last != std::trunc(last))
            return std::nullopt;
        listed.push_back({first, last});
    }
    return listed;
}

} // namespace

int deleteCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption rows(
        QStringLiteral("rows"),
        QStringLiteral("Удаляемые строки по их позициям на странице: 1 — первая строка вывода dump и так далее; "
                       "диапазоны вида 5-9."),
        QStringLiteral("P[,P-Q...]"));
    const QCommandLineOption numbers(
        QStringLiteral("numbers"),
        QStringLiteral("Удаляемые строки по их номеру N. Нумерация N начинается заново в каждом блоке памяти, "
                       "поэтому номер, который есть у нескольких строк, отвергается с их позициями, если не "
                       "задано --all-matching."),
        QStringLiteral("N[,N...]"));
    const QCommandLineOption allMatching(QStringLiteral("all-matching"),
                                         QStringLiteral("С --numbers: удалить все строки с таким номером."));
    parser.addOptions({rows, numbers, allMatching});
    const auto positional =
        parse(parser, arguments,
              QStringLiteral("Удаляет строки показываемой страницы, как \"Удалить строки\": таблица за один шаг "
                             "заменяется копией без них."),
              {QStringLiteral("ТАБЛИЦА.db")});
    if (!positional)
        return kUsage;
    const bool byNumber = parser.isSet(numbers);
    if (byNumber == parser.isSet(rows) || (parser.isSet(allMatching) && !byNumber)) {
        err() << helpTextOf(parser);
        return kUsage;
    }
    const QString listed = parser.value(byNumber ? numbers : rows);
    const auto wanted = rangeList(listed, !byNumber);
    if (!wanted || wanted->empty()) {
        err() << QStringLiteral("\"%1\" — не список %2.")
                     .arg(listed, byNumber ? QStringLiteral("номеров строк") : QStringLiteral("позиций строк"))
              << Qt::endl;
        return kUsage;
    }
    return changeShownPage(positional->at(0), [&](Workspace& workspace, QStringList& said) {
        std::vector<std::uint32_t> slots;
        try {
            if (byNumber) {
                std::vector<double> numbersListed;
                for (const workspace::PositionRange& range : *wanted)
                    numbersListed.push_back(range.first);
                slots = workspace.rowsNumbered(numbersListed, parser.isSet(allMatching));
            } else {
                slots = workspace.rowsAtPositions(std::span<const workspace::PositionRange>(*wanted));
            }
        } catch (const workspace::RowChoiceError& e) {
            const bool several = e.cause() == workspace::RowChoiceError::Cause::NumberOnSeveralRows;
            return fail(e.message() + QStringLiteral("; ничего не удалено.") +
                        (several ? QStringLiteral(" Удалить все эти строки: --all-matching; одну из них: --rows "
                                                  "ПОЗИЦИЯ.")
                                 : QString()));
        }
        workspace.deleteRows(slots);
        said << QStringLiteral("Удалено строк: %1").arg(slots.size());
        return 0;
    });
}

int renumberCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const auto positional =
        parse(parser, arguments,
              QStringLiteral("Нумерует строки показываемой страницы 1, 2, … в порядке файла, как \"Перенумеровать "
                             "строки\", через копию, которая за один шаг заменяет таблицу."),
              {QStringLiteral("ТАБЛИЦА.db")});
    if (!positional)
        return kUsage;
    return changeShownPage(positional->at(0), [](Workspace& workspace, QStringList& said) {
        if (!workspace.renumber()) {
            said << QStringLiteral("Строки уже пронумерованы по порядку: менять нечего, таблица не изменена.");
            return 0;
        }
        said << QStringLiteral("Перенумеровано строк: %1").arg(workspace.pageRows().size());
        return 0;
    });
}

int chartCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const SelectionOptions selecting;
    selecting.addTo(parser);
    const auto positional =
        parse(parser, arguments,
              QStringLiteral("Рисует графики показываемой страницы, как \"Вид → Графики\": скорость и прочность по "
                             "строкам, гистограмму прочности, скорость против прочности. ФАЙЛ.png — все в одной "
                             "картинке, ФАЙЛ.pdf — каждый на своей странице."),
              {QStringLiteral("ТАБЛИЦА.db"), QStringLiteral("ФАЙЛ.png|.pdf")});
    if (!positional)
        return kUsage;
    if (const auto refused =
            refusedOutputName(positional->at(1), positional->at(0), {QStringLiteral(".png"), QStringLiteral(".pdf")},
                              QStringLiteral("Графики сохраняются в файл")))
        return *refused;
    return onChosenRows(selecting, parser, positional->at(0), [&](Workspace& workspace) {
        output::ChartData data =
            output::chartDataOf(workspace.pageRows(), workspace.page().value_or(RecordKind::Ultrasonic));
        data.source = QFileInfo(positional->at(0)).fileName();
        charts::saveCharts(data, positional->at(1));
        say(QStringLiteral("Графики записаны в ") + positional->at(1));
        return 0;
    });
}

namespace {
// A figure cell as JSON: a number, or null for "—".
QString jsonCell(const QString& cell)
{
    if (cell == QStringLiteral("—"))
        return QStringLiteral("null");
    bool isNumber = false;
    const double value = QString(cell).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&isNumber);
    return isNumber ? jsonNumber(value) : jsonString(cell);
}

// The summary for programs: each group's cells under the column titles, the total apart.
QString summaryJson(const output::SummaryTable& table, Workspace& workspace, const QString& by)
{
    const auto objectOf = [&table](const QStringList& row) {
        std::vector<std::pair<QString, QString>> members;
        for (qsizetype c = 0; c < row.size() && c < table.headers.size(); ++c)
            members.emplace_back(c == 0 ? QStringLiteral("group") : table.headers[c],
                                 c == 0 ? jsonString(row[c]) : jsonCell(row[c]));
        return jsonObject(members, QStringLiteral("    "));
    };
    QStringList groups;
    for (std::size_t r = 0; r + 1 < table.rows.size(); ++r)
        groups << QStringLiteral("    ") + objectOf(table.rows[r]);
    return jsonObject({{QStringLiteral("by"), jsonString(by)},
                       {QStringLiteral("selection"), selectionJson(workspace)},
                       {QStringLiteral("groups"),
                        groups.isEmpty()
                            ? QStringLiteral("[]")
                            : QStringLiteral("[\n") + groups.join(QStringLiteral(",\n")) + QStringLiteral("\n  ]")},
                       {QStringLiteral("total"), objectOf(table.rows.back())},
                       {QStringLiteral("formula"), jsonString(table::guaranteedStrengthFormula())}}) +
           QLatin1Char('\n');
}

// The summary for a person at a terminal: columns aligned, the total last.
QString summaryText(const output::SummaryTable& table)
{
    std::vector<qsizetype> widths(static_cast<std::size_t>(table.headers.size()), 0);
    const auto measure = [&widths](const QStringList& row) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)], row[c].size());
    };
    measure(table.headers);
    for (const QStringList& row : table.rows)
        measure(row);
    const auto line = [&widths](const QStringList& row) {
        QStringList cells;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const auto w = widths[static_cast<std::size_t>(c)];
            cells << (c == 0 ? row[c].leftJustified(w) : row[c].rightJustified(w));
        }
        return cells.join(QStringLiteral("  ")).trimmed();
    };
    QStringList lines{line(table.headers)};
    for (const QStringList& row : table.rows)
        lines << line(row);
    lines << QStringLiteral("R95: ") + table::guaranteedStrengthFormula() + QLatin1Char('.');
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The summary as CSV for a Russian spreadsheet: ";" between cells, decimal commas as shown.
QByteArray summaryCsv(const output::SummaryTable& table)
{
    const auto line = [](const QStringList& row) {
        QStringList cells;
        for (const QString& cell : row)
            cells << (cell.contains(u';') || cell.contains(u'"')
                          ? u'"' + QString(cell).replace(u'"', QStringLiteral("\"\"")) + u'"'
                          : cell);
        return cells.join(u';');
    };
    QStringList lines{line(table.headers)};
    for (const QStringList& row : table.rows)
        lines << line(row);
    return QByteArrayLiteral("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}
} // namespace

int summaryCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const SelectionOptions selecting;
    selecting.addTo(parser);
    QStringList keys;
    for (const table::GroupByChoice& c : table::groupByChoices())
        keys << QString::fromLatin1(c.key);
    const QCommandLineOption by(QStringLiteral("by"),
                                QStringLiteral("Группировать по полю: %1 (по умолчанию type).").arg(keys.join(u", ")),
                                QStringLiteral("ПОЛЕ"), QStringLiteral("type"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Вывести сводку одним объектом JSON."));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("Вывести сводку в CSV для русского Excel."));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("Записать протокол сводки в ФАЙЛ.pdf (A4)."),
                                 QStringLiteral("ФАЙЛ.pdf"));
    parser.addOptions({by, json, csv, pdf});
    const auto positional =
        parse(parser, arguments,
              QStringLiteral("Сводка прочности по группам строк страницы (с отбором, если он задан): для каждой группы "
                             "число значений, минимум, среднее, максимум, S, V, прочность R95 с вероятностью 95 % и "
                             "класс бетона; в конце — итог по всем строкам."),
              {QStringLiteral("ТАБЛИЦА.db")});
    if (!positional)
        return kUsage;
    const auto grouping = table::groupByKey(parser.value(by));
    if (!grouping) {
        err() << QStringLiteral("\"%1\" — не поле группировки: --by ждет одно из %2.")
                     .arg(parser.value(by), keys.join(u", "))
              << Qt::endl;
        return kUsage;
    }
    if (parser.isSet(json) + parser.isSet(csv) + parser.isSet(pdf) > 1) {
        err() << QStringLiteral("--json, --csv и --pdf не задаются вместе.") << Qt::endl;
        return kUsage;
    }
    if (parser.isSet(pdf)) {
        if (const auto refused = refusedOutputName(parser.value(pdf), positional->at(0), {QStringLiteral(".pdf")},
                                                   QStringLiteral("Протокол записывается только в файл")))
            return *refused;
    }
    return onChosenRows(selecting, parser, positional->at(0), [&](Workspace& workspace) {
        const table::GroupSummary summary = workspace.groupSummary(*grouping);
        const output::SummaryTable cells = output::summaryTableOf(summary);
        if (parser.isSet(json)) {
            out() << summaryJson(cells, workspace, parser.value(by));
        } else if (parser.isSet(csv)) {
            out().flush();
            const QByteArray bytes = summaryCsv(cells);
            if (standardOutput().write(bytes) != bytes.size())
                return finishOutput(kFailure);
        } else if (parser.isSet(pdf)) {
            const output::ProtocolHeading heading{
                QFileInfo(positional->at(0)).fileName(), pageTitle(workspace.page().value_or(RecordKind::Ultrasonic)),
                workspace.selection().isEmpty()
                    ? QString()
                    : workspace.selectionNote() + QStringLiteral(": ") + workspace.selection().inWords(),
                QDate::currentDate()};
            output::writeSummaryProtocol(summary, heading, parser.value(pdf));
            say(QStringLiteral("Протокол записан в ") + parser.value(pdf));
        } else {
            if (!workspace.selection().isEmpty())
                out() << workspace.selectionNote() << ": " << workspace.selection().inWords() << '\n';
            out() << summaryText(cells);
        }
        out().flush();
        return 0;
    });
}

int undoCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    const auto positional = parse(
        parser, arguments,
        QStringLiteral("Возвращает ТАБЛИЦА.db к виду до последней команды delete, renumber, дополнения или "
                       "создания таблицы на ее месте, как \"Правка → Отменить\"; один раз и только пока ТАБЛИЦА.db "
                       "такова, какой ее оставила эта команда."),
        {QStringLiteral("ТАБЛИЦА.db")});
    if (!positional)
        return kUsage;
    try {
        Workspace::undoClosed(positional->at(0));
    } catch (const files::UserError& e) {
        return fail(e.message());
    }
    say(QStringLiteral("Последняя команда отменена."));
    return 0;
}

QTextStream& dataStream()
{
    return out();
}

void setCommandName(const QString& command)
{
    g_command = command;
}

QString versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

int finishOutput(int status)
{
    // What went to standard output must have arrived: a full disk or a device error behind a
    // redirection is a failure, never a success.
    out().flush();
    // The file under the stream knows why its write failed (a full disk, a closed pipe); the C
    // library's flush, the system's error number.
    const bool streamFailed = out().status() != QTextStream::Ok || standardOutput().firstWriteError() != 0;
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
    const int flushError = errno;
    if (!streamFailed && !flushFailed)
        return status;
    const int recorded = standardOutput().firstWriteError();
    const int systemError = recorded != 0 ? recorded : flushError != 0 ? flushError : EIO;
    err() << files::FileError::fromSystem(QStringLiteral("Не удалось записать вывод команды"),
                                          QStringLiteral("(стандартный вывод)"), systemError)
                 .message()
          << Qt::endl;
    return status == 0 ? kFailure : status;
}

} // namespace darni::cli
