// The page as CSV.
#include "csvexport.h"

#include "excelexport.h"

#include "dbase/cp1251.h"
#include "files/atomicfile.h"
#include "table/numbertext.h"
#include "table/recordschema.h"
#include "table/recordview.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace darni::output {

namespace {

// Writes a table page as CSV in one of two dialects, handing UTF-8 bytes to a caller's callback in
// pieces of roughly kPieceBytes. writePageCsv picks a Dialect, builds the column list through
// columnsOf, and writes the preamble and header row. It then writes each row's cells through
// appendCell and passes the buffer on whenever it reaches the piece size. Numeric cells first try
// to rewrite the stored digit text directly, and fall back to the parsed value when that path
// declines. pageCsv gathers every piece in memory; exportToCsv streams them to an AtomicFile and
// commits after the last one.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kQuote = '"';
constexpr char kDecimalPoint = '.';
constexpr char kMinus = '-';
// The export is handed out in pieces of about this size.
constexpr qsizetype kPieceBytes = 256 * 1024;
// What numberText() writes out in full: fifteen significant digits at most.
constexpr std::size_t kShownSignificantDigits = 15;
// A fraction whose first significant digit lies further right goes the long way: 0.00001 has
// exponent -5 and passes, while 0.000001 gives -6 and is declined.
constexpr int kLowestPlainExponent = -5; // 0.00001 is written out, as numberText() writes it

// The separator between values, the line end after every row including the header, the bytes
// before the header, and the decimal separator of Real cells. Real cells are never quoted, so the
// decimal separator must differ from the separator.
struct Dialect
{
    char separator;
    std::string_view lineEnd;
    std::string_view preamble;
    char decimalSeparator;
};

constexpr Dialect kRussianSpreadsheet{';', "\r\n", kByteOrderMark, ','};
constexpr Dialect kStoredFields{',', "\n", {}, '.'};

// How a column's value is written.
enum class CsvCell {
    Text,    // the stored text as UTF-8
    Stored,  // the stored number's own text, blanks dropped
    Integer, // a whole number
    Real,    // a number as the grid shows it, with the dialect's separator
};

struct CsvColumn
{
    QByteArray header;
    table::Field field;
    CsvCell cell;
};

// The StoredFields dialect ignores `kind` and takes every kMeasurementFields entry under its
// stored name. The other dialect maps the export's columns: Text stays Text, Integer stays
// Integer, and anything else becomes Real.
std::vector<CsvColumn> columnsOf(table::RecordKind kind, CsvDialect dialect)
{
    std::vector<CsvColumn> columns;
    if (dialect == CsvDialect::StoredFields) {
        for (const table::FieldSpec& entry : table::kMeasurementFields) {
            columns.push_back({QByteArray(entry.name.data(), static_cast<qsizetype>(entry.name.size())), entry.field,
                               entry.valueType == table::ValueType::Text ? CsvCell::Text : CsvCell::Stored});
        }
        return columns;
    }
    for (const ExportColumn& c : exportColumns(kind)) {
        const CsvCell cell = c.cell == ExportCell::Text      ? CsvCell::Text
                             : c.cell == ExportCell::Integer ? CsvCell::Integer
                                                             : CsvCell::Real;
        columns.push_back({QString::fromUtf16(c.header).toUtf8(), c.field, cell});
    }
    return columns;
}

// Only spaces are stripped, so "  -12 " gives "-12". Empty or all-space text gives an empty view,
// which callers treat as a blank cell.
std::string_view trimmed(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool allDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An all-zero run gives an empty view, which the callers read as zero.
std::string_view withoutLeadingZeros(std::string_view s)
{
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

std::string_view withoutTrailingZeros(std::string_view s)
{
    const std::size_t last = s.find_last_not_of('0');
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// A stored whole number ("  -12") as QString::number() of its value writes it; false when the text
// is not a plain one the quick way can take.
bool appendStoredInteger(std::string_view stored, QByteArray& out)
{
    // A minus counts only as the first character. "-" alone leaves no digits and is declined.
    const bool negative = !stored.empty() && stored.front() == kMinus;
    const std::string_view digits = negative ? stored.substr(1) : stored;
    // Nine digits reach at most 999,999,999, below 2^31.
    constexpr std::size_t kWidestInteger = 9; // fits 32 bits whatever the digits
    if (digits.empty() || digits.size() > kWidestInteger || !allDigits(digits))
        return false;
    const std::string_view significant = withoutLeadingZeros(digits);
    // "-000" writes "0" with no minus, so "-0" never appears. Likewise "-0012" writes "-12".
    if (significant.empty()) {
        out += '0';
        return true;
    }
    if (negative)
        out += kMinus;
    out.append(significant.data(), static_cast<qsizetype>(significant.size()));
    return true;
}

// A stored number ("      12.500000000") as table::numberText() writes its value ("12,5"), straight
// from its digits: the same text whenever the number has at most fifteen significant digits and needs
// no exponent. False (nothing written) for any other text, which goes the long way.
bool appendStoredReal(std::string_view stored, char separator, QByteArray& out)
{
    // Example: "12.500000000" gives whole "12" and fraction "5", and writes "12,5" with a comma
    // separator.
    const bool negative = !stored.empty() && stored.front() == kMinus;
    const std::string_view number = negative ? stored.substr(1) : stored;
    const std::size_t point = number.find(kDecimalPoint);
    const std::string_view whole = withoutLeadingZeros(number.substr(0, point));
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : withoutTrailingZeros(number.substr(point + 1));
    const std::string_view wholeAsWritten = number.substr(0, point);
    // Text with neither whole digits nor a point, such as a bare "-", is declined. ".5" passes and
    // is written "0,5".
    if (wholeAsWritten.empty() && point == std::string_view::npos)
        return false;
    // Both sides must be digits only, so a second point, an inner sign or an exponent letter sends
    // the text the long way.
    if (!allDigits(wholeAsWritten) ||
        !allDigits(point == std::string_view::npos ? std::string_view() : number.substr(point + 1)))
        return false;
    // "0.000" and "-0.0" both write "0", without a sign.
    if (whole.empty() && fraction.empty()) {
        out += '0';
        return true;
    }
    if (whole.empty()) {
        // `zeros` counts the fraction's leading zeros. For "0.00125" it is 2, giving exponent -3
        // and three significant digits.
        const std::size_t zeros = fraction.find_first_not_of('0');
        const int exponent = -static_cast<int>(zeros) - 1;
        if (exponent < kLowestPlainExponent || fraction.size() - zeros > kShownSignificantDigits)
            return false;
    } else {
        // Without a fraction, trailing zeros of the whole part are not significant: "1200" counts
        // 2. With a fraction, every whole digit counts.
        const std::size_t significant =
            fraction.empty() ? withoutTrailingZeros(whole).size() : whole.size() + fraction.size();
        // A whole part longer than fifteen digits is declined even when its tail is zeros.
        if (whole.size() > kShownSignificantDigits || significant > kShownSignificantDigits)
            return false;
    }
    if (negative)
        out += kMinus;
    if (whole.empty())
        out += '0';
    else
        out.append(whole.data(), static_cast<qsizetype>(whole.size()));
    if (!fraction.empty()) {
        out += separator;
        out.append(fraction.data(), static_cast<qsizetype>(fraction.size()));
    }
    return true;
}

// How the bytes of a value become UTF-8.
enum class Encoding { CodePage, Latin1, Utf8 };

void appendEncoded(std::string_view bytes, Encoding encoding, QByteArray& out)
{
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Text with no byte above 0x7F is copied unchanged, without conversion.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<signed char>(c) >= 0; });
    if (ascii || encoding == Encoding::Utf8)
        out.append(view);
    else if (encoding == Encoding::CodePage)
        dbase::cp1251::appendUtf8(view, out);
    else
        out += QString::fromLatin1(view).toUtf8();
}

// The text as UTF-8, quoted where it holds the separator, a quote or a line break.
void appendText(std::string_view text, Encoding encoding, char separator, QByteArray& out)
{
    // A cell needs quotes only when it holds the separator, a quote, CR or LF. Otherwise it is
    // written bare.
    const bool quoted = std::any_of(text.begin(), text.end(), [separator](char c) {
        return c == separator || c == kQuote || c == '\n' || c == '\r';
    });
    if (!quoted) {
        appendEncoded(text, encoding, out);
        return;
    }
    out += kQuote;
    std::size_t from = 0;
    // Each quote is written with the segment before it and then written once more. a"b becomes
    // "a""b", and the whole value is then closed with a quote.
    for (std::size_t quote = text.find(kQuote); quote != std::string_view::npos; quote = text.find(kQuote, from)) {
        appendEncoded(text.substr(from, quote + 1 - from), encoding, out);
        out += kQuote;
        from = quote + 1;
    }
    appendEncoded(text.substr(from), encoding, out);
    out += kQuote;
}

void appendCell(const table::RecordView& page, int row, const CsvColumn& c, const Dialect& d, QByteArray& out)
{
    // Text fields are decoded from the code page and quoted as needed.
    if (c.cell == CsvCell::Text) {
        appendText(page.textView(row, c.field), Encoding::CodePage, d.separator, out);
        return;
    }
    // A numeric field that is blank after trimming leaves nothing between its separators.
    const std::string_view stored = trimmed(page.storedView(row, c.field));
    if (stored.empty())
        return;
    switch (c.cell) {
    case CsvCell::Stored:
        // Stored numbers keep their own text, decoded as Latin-1, and are quoted only if they hold
        // the separator.
        appendText(stored, Encoding::Latin1, d.separator, out);
        return;
    case CsvCell::Integer:
        // The fallback formats the value that page.integer() parses, for stored text the fast path
        // declined.
        if (!appendStoredInteger(stored, out))
            out += QByteArray::number(page.integer(row, c.field));
        return;
    case CsvCell::Real:
        if (!appendStoredReal(stored, d.decimalSeparator, out))
            out += table::numberText(page.real(row, c.field), QLatin1Char(d.decimalSeparator)).toUtf8();
        return;
    case CsvCell::Text:
        return;
    }
}

} // namespace

void writePageCsv(const table::RecordView& page, table::RecordKind kind, CsvDialect dialect,
                  const std::function<void(const QByteArray&)>& take)
{
    const Dialect& d = dialect == CsvDialect::RussianSpreadsheet ? kRussianSpreadsheet : kStoredFields;
    const std::vector<CsvColumn> columns = columnsOf(kind, dialect);
    // The rows go out a piece at a time through one buffer, formatted straight into its bytes.
    QByteArray piece;
    // A quarter extra is reserved so that the row crossing the threshold usually fits without a
    // reallocation.
    piece.reserve(kPieceBytes + kPieceBytes / 4);
    piece.append(d.preamble.data(), static_cast<qsizetype>(d.preamble.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            piece += d.separator;
        const QByteArray& header = columns[i].header;
        // Headers are already UTF-8, so they are copied as they are and only quoted if needed.
        appendText(std::string_view(header.constData(), static_cast<std::size_t>(header.size())), Encoding::Utf8,
                   d.separator, piece);
    }
    piece.append(d.lineEnd.data(), static_cast<qsizetype>(d.lineEnd.size()));
    for (int row = 0; row < page.size(); ++row) {
        // The next record is requested while this row is formatted.
        page.prefetchRow(row + 1);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                piece += d.separator;
            appendCell(page, row, columns[i], d, piece);
        }
        piece.append(d.lineEnd.data(), static_cast<qsizetype>(d.lineEnd.size()));
        // The check runs only after a whole row, so every piece ends on a line boundary and may
        // exceed kPieceBytes by up to one row.
        if (piece.size() >= kPieceBytes) {
            take(piece);
            piece.resize(0);
        }
    }
    // The preamble, header and line end are always written, so `take` is called at least once,
    // even for a page with no rows.
    if (!piece.isEmpty())
        take(piece);
}

QByteArray pageCsv(const table::RecordView& page, table::RecordKind kind)
{
    QByteArray all;
    // Always the spreadsheet dialect, with its byte order mark first.
    writePageCsv(page, kind, CsvDialect::RussianSpreadsheet, [&all](const QByteArray& piece) { all += piece; });
    return all;
}

void exportToCsv(const table::RecordView& page, const QString& path, table::RecordKind kind)
{
    files::AtomicFile file(path);
    // commit() runs only after writePageCsv has handed over every piece.
    writePageCsv(page, kind, CsvDialect::RussianSpreadsheet, [&file](const QByteArray& piece) { file.write(piece); });
    file.commit();
}

} // namespace darni::output
