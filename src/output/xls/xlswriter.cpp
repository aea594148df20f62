// The BIFF8 workbook stream, record by record, in the order Excel 97-2003 files have it.
#include "xlswriter.h"

#include "biffstream.h"
#include "compoundfilewriter.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <unordered_map>
#include <vector>

namespace darni::output::xls {

namespace {

using biff::Record;

// The BIFF8 version word, written in every BOF record and also in the last field of the globals
// BOF.
constexpr std::uint16_t kBiff8Version = 0x0600;
// BOF substream types: the globals substream and each worksheet substream.
constexpr std::uint16_t kGlobalsType = 0x0005;
constexpr std::uint16_t kWorksheetType = 0x0010;
constexpr std::uint16_t kBuild = 0x0DBB;
constexpr std::uint16_t kBuildYear = 0x07CC;
// Written into both the InterfaceHdr and the CodePage record.
constexpr std::uint16_t kCodePage1252 = 1252;
// The WriteAccess data is padded with spaces, or cut, to this many bytes.
constexpr int kWriteAccessSize = 112;
constexpr std::uint16_t kBuiltInFunctionGroups = 14;
constexpr std::uint16_t kCountryCode = 7;
// The one stream written into the compound file.
const QString kWorkbookStream = QStringLiteral("Workbook");

// The fields of the Window1 record, written in this order.
struct Window1Values
{
    std::uint16_t left = 360;
    std::uint16_t top = 30;
    std::uint16_t width = 7454;
    std::uint16_t height = 6240;
    std::uint16_t flags = 0x0038;
    std::uint16_t activeSheet = 0;
    std::uint16_t firstVisibleTab = 0;
    std::uint16_t selectedTabs = 1;
    std::uint16_t tabRatio = 600;
};

// Fonts.
constexpr int kFixedFonts = 4;
constexpr int kMissingFontIndex = 4; // BIFF8 has no font 4
// Font heights are stored in twentieths of a point, so 10 pt is written as 200.
constexpr int kTwipsPerPoint = 20;
constexpr std::uint16_t kItalicFlag = 0x0002;
constexpr std::uint16_t kStruckOutFlag = 0x0008;
constexpr std::uint16_t kNormalWeight = 100;
constexpr std::uint16_t kBoldWeight = 1000;
// The colour word given to the four fixed fonts instead of a palette index.
constexpr std::uint16_t kWindowTextColor = 0x7FFF;
constexpr std::uint8_t kDefaultCharset = 1;

// Number formats.
constexpr std::uint16_t kFirstCustomFormat = 50;
// A built-in Format record with the index it claims; all of them are written before the custom
// formats, which start at index 50.
struct FixedFormat
{
    std::uint16_t index;
    const char16_t* code;
};
// Written in this order, which is not sorted by index.
constexpr std::array<FixedFormat, 8> kFixedFormats{{
    {5, u"#,##0\"р.\";\\-#,##0\"р.\""},
    {6, u"#,##0\"р.\";[Red]\\-#,##0\"р.\""},
    {7, u"#,##0.00\"р.\";\\-#,##0.00\"р.\""},
    {8, u"#,##0.00\"р.\";[Red]\\-#,##0.00\"р.\""},
    {42, u"_-* #,##0\"р.\"_-;\\-* #,##0\"р.\"_-;_-* \"-\"\"р.\"_-;_-@_-"},
    {41, u"_-* #,##0_р_._-;\\-* #,##0_р_._-;_-* \"-\"_р_._-;_-@_-"},
    {44, u"_-* #,##0.00\"р.\"_-;\\-* #,##0.00\"р.\"_-;_-* \"-\"??\"р.\"_-;_-@_-"},
    {43, u"_-* #,##0.00_р_._-;\\-* #,##0.00_р_._-;_-* \"-\"??_р_._-;_-@_-"},
}};

// Cell formats (XF): fifteen whole records, then six given by their data, then the computed ones.
constexpr std::array<const char*, 15> kFixedXfRecords{
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 00 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 01 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 01 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 02 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 02 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
    "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20",
};
// These become the first entries of m_xfList, so they take XF 15 to 20 and computed formats start
// at 21. A computed format whose bytes are identical to one of these reuses it.
constexpr std::array<const char*, 6> kFixedXfData{
    "00 00 00 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20",
    "01 00 2C 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20",
    "01 00 2A 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20",
    "01 00 09 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20",
    "01 00 2B 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20",
    "01 00 29 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20",
};
// ColInfo records also give this XF to every column that has a width.
constexpr int kFirstListedXf = 15; // the XF of the list's first entry
constexpr std::uint16_t kLockedCell = 0x0001;
// The alignment byte has horizontal in its low bits, vertical shifted up by 4, and this bit for
// wrapping. Horizontal 2, vertical 1 and wrap give 2 | 16 | 8 = 26.
constexpr std::uint8_t kWrapFlag = 0x08;
constexpr int kVerticalShift = 4;
constexpr std::uint16_t kUsedAttributes = 0x7C00;
// The merged variant is written for ranges larger than one cell, so the same style can need two XF
// records.
constexpr std::uint16_t kUsedAttributesMerged = 0x7C20;
// The colour word packs two palette indexes: i + (i << 7). For index 8 that is 8 + 1024 = 1032.
constexpr int kBackColorShift = 7;

// Whole records, written raw after every XF record.
constexpr std::array<const char*, 6> kStyleRecords{
    "93 02 04 00 10 80 04 FF", "93 02 04 00 11 80 07 FF", "93 02 04 00 00 80 00 FF",
    "93 02 04 00 12 80 05 FF", "93 02 04 00 13 80 03 FF", "93 02 04 00 14 80 06 FF",
};

// The default palette of BIFF8; a colour's index is its position plus 8.
constexpr int kPaletteBase = 8;
// There are 56 colours, and some occur twice, such as 0x000080 and 0xFF00FF; a lookup resolves a
// duplicate to its earlier position.
constexpr std::array<XlsColor, 56> kDefaultPalette{
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Shared strings.
constexpr int kStringsPerBucket = 8;
// Each string starts with a 16-bit character count and one flag byte.
constexpr int kStringHeaderSize = 3;
constexpr int kMinRoomForMore = 4; // with this little left, a record gets no more string bytes
// Every string is written as two-byte UTF-16 characters, never compressed.
constexpr std::uint8_t kUncompressedFlag = 0x01;

// Sheets.
constexpr int kRowsPerBlock = 32;
constexpr int kCellHeadSize = 6; // row, column, XF
constexpr std::uint16_t kRowHeight = 255;
// The size of a whole Row record, header included; DBCell offsets skip the first Row record of a
// block by this amount.
constexpr int kRowRecordSize = biff::kRecordHeaderSize + 16;
constexpr std::uint16_t kCalcAutomatic = 1;
constexpr std::uint16_t kIterationCount = 100;
constexpr std::uint16_t kA1References = 1;
constexpr const char* kCalcDeltaRecord = "10 00 08 00 fc a9 f1 d2 4d 62 50 3f";
constexpr std::uint16_t kWsBoolFlags = 0x04C1;
constexpr std::uint16_t kPortraitFlag = 0x0002;
constexpr std::uint16_t kDefaultColumnWidth = 8;
// Column widths are stored in 1/256 of a character of the default font, at most 255 characters.
constexpr double kColumnWidthUnitsPerCharacter = 256.0;
// 255 characters of 256 units each.
constexpr std::uint16_t kLargestColumnWidth = 0xFF00;
constexpr std::uint16_t kWindow2Flags = 0x04B6;
// Added to the Window2 flags of the first sheet only.
constexpr std::uint16_t kWindow2Selected = 0x0200;
constexpr std::uint32_t kGridColorIndex = 64;
constexpr std::uint8_t kActivePane = 3;

std::uint16_t paletteIndex(XlsColor color)
{
    // Colours outside the palette take the nearest entry rather than a palette of their own.
    const auto distance = [color](XlsColor c) {
        const int dr = static_cast<int>((color >> 16) & 0xFF) - static_cast<int>((c >> 16) & 0xFF);
        const int dg = static_cast<int>((color >> 8) & 0xFF) - static_cast<int>((c >> 8) & 0xFF);
        const int db = static_cast<int>(color & 0xFF) - static_cast<int>(c & 0xFF);
        return dr * dr + dg * dg + db * db;
    };
    const auto best = std::min_element(kDefaultPalette.begin(), kDefaultPalette.end(),
                                       [&](XlsColor a, XlsColor b) { return distance(a) < distance(b); });
    return static_cast<std::uint16_t>(kPaletteBase + (best - kDefaultPalette.begin()));
}

// Two styles share one FONT record exactly when all these fields are equal.
struct FontKey
{
    QString name;
    int size;
    XlsColor color;
    bool bold, italic, underline, strikeOut;
    bool operator==(const FontKey&) const = default;
};

FontKey fontOf(const XlsCellStyle& s)
{
    return {s.fontName, s.fontSize, s.fontColor, s.bold, s.italic, s.underline, s.strikeOut};
}

// Italic and strike-out set option bits, bold chooses the weight word, and underline is a single
// byte of 0 or 1. The name goes last.
BiffData fontRecord(const FontKey& f, std::uint16_t colorIndex)
{
    BiffData d;
    std::uint16_t options = 0;
    if (f.italic)
        options |= kItalicFlag;
    if (f.strikeOut)
        options |= kStruckOutFlag;
    d.u16(static_cast<std::uint16_t>(f.size * kTwipsPerPoint))
        .u16(options)
        .u16(colorIndex)
        .u16(f.bold ? kBoldWeight : kNormalWeight)
        .u16(0) // escapement
        .u8(f.underline ? 1 : 0)
        .u8(0) // family
        .u8(kDefaultCharset)
        .u8(0)
        .unicode8(f.name);
    return d;
}

// Bytes of an 8-bit code page as the UTF-16 characters of a string record.
void putCodePageText(const XlsCodePage& codePage, std::string_view bytes, char* out)
{
    // Each byte, taken as 0–255, indexes the code-page table, and the character found is written
    // little-endian. Two output bytes are written per input byte, so out needs twice bytes.size()
    // of room.
    for (const char b : bytes) {
        qToLittleEndian(codePage[static_cast<unsigned char>(b)], out);
        out += sizeof(char16_t);
    }
}

// The ranges of a sheet in writing order: row by row, each row's ranges by left column.
template <typename F>
void forEachRange(const XlsSheetSource& sheet, XlsValueUse use, F&& visit)
{
    // An empty sheet is not visited, and its used area is not read.
    if (sheet.isEmpty())
        return;
    // writeCells walks the same rows in the same rowCells order, so the n-th range visited here is
    // the n-th range written there. The text flags collected in one pass are matched to cells in
    // the other by that count alone.
    for (int row = sheet.usedArea().top; row <= sheet.usedArea().bottom; ++row) {
        for (const XlsSheetCell& cell : sheet.rowCells(row, use))
            visit(row, cell);
    }
}

// collectStyles and writeSharedStrings only append to this writer's tables, so each instance
// writes one workbook stream.
class WorkbookStreamWriter
{
public:
    WorkbookStreamWriter(const QString& title, std::span<const XlsSheetSource* const> sheets, BiffStream& out)
        : m_title(title), m_sheets(sheets), m_out(out)
    {
    }

    // The style tables must be complete before the globals are written, and the globals must be
    // written before any sheet. The string table in the globals also records which ranges hold
    // texts, which writeCells then needs.
    void write()
    {
        collectStyles();
        writeGlobals();
        std::uint32_t sharedIndex = 0;
        for (int i = 0; i < sheetCount(); ++i) {
            const std::int64_t bof = m_out.position();
            // The BOF position fills the placeholder that writeGlobals left in this sheet's
            // BoundSheet8 record.
            QByteArray position(4, '\0');
            qToLittleEndian(static_cast<std::uint32_t>(bof), position.data());
            m_out.patch(m_boundSheetPositions[static_cast<std::size_t>(i)], position);
            // Points at this sheet's text flags and restarts the count of ranges written.
            m_sheetTextCells = &m_textCells[static_cast<std::size_t>(i)];
            m_nextCell = 0;
            // Shared-string indexes number every text in the workbook in visiting order, so the
            // counter carries on from one sheet to the next.
            writeSheet(*m_sheets[static_cast<std::size_t>(i)], i == 0, sharedIndex);
        }
    }

private:
    // ---- the tables of fonts, formats and cell formats ---------------------------------------------

    void collectStyles()
    {
        // The six fixed XF entries go into the list first, so computed entries follow them.
        for (const auto& x : kFixedXfData)
            m_xfList.push_back(bytesFromHex(x));
        for (int i = 0; i < sheetCount(); ++i) {
            const XlsSheetSource& sheet = *m_sheets[static_cast<std::size_t>(i)];
            // The previous style is remembered per sheet, so the skip below applies only to ranges
            // that follow each other within a sheet.
            const XlsCellStyle* last = nullptr;
            // One pass finds the styles in order of first use; it needs no values.
            forEachRange(sheet, XlsValueUse::StyleOnly, [&](int, const XlsSheetCell& cell) {
                // Consecutive ranges with the same style pointer are skipped without a lookup.
                if (cell.style == last)
                    return;
                last = cell.style;
                const bool merged = !cell.bounds.isSingleCell();
                // The key is the style pointer together with whether the range is merged. Pointers
                // from different sheets differ, but xfIndexFor compares bytes, so equal styles
                // still end up with one XF.
                const auto key = std::make_pair(cell.style, merged);
                if (m_xfOfStyle.contains(key))
                    return;
                m_xfOfStyle[key] = xfIndexFor(*cell.style, merged);
            });
        }
    }

    std::uint16_t fontIndexFor(const XlsCellStyle& style)
    {
        const FontKey key = fontOf(style);
        auto it = std::find(m_fonts.begin(), m_fonts.end(), key);
        if (it == m_fonts.end())
            it = m_fonts.insert(m_fonts.end(), key);
        // Positions among custom fonts start after the four fixed ones, and index 4 is skipped.
        // The first custom font gets 5 and the second 6.
        const int n = kFixedFonts + static_cast<int>(it - m_fonts.begin());
        return static_cast<std::uint16_t>(n >= kMissingFontIndex ? n + 1 : n);
    }

    std::uint16_t formatIndexFor(const XlsCellStyle& style)
    {
        // An empty number format uses format 0 and adds no Format record.
        if (style.numberFormat.isEmpty())
            return 0;
        auto it = std::find(m_formats.begin(), m_formats.end(), style.numberFormat);
        if (it == m_formats.end())
            it = m_formats.insert(m_formats.end(), style.numberFormat);
        // The second distinct format met gets 51.
        return static_cast<std::uint16_t>(kFirstCustomFormat + (it - m_formats.begin()));
    }

    std::uint16_t xfIndexFor(const XlsCellStyle& style, bool merged)
    {
        BiffData d;
        const auto alignment = static_cast<std::uint8_t>(static_cast<int>(style.horizontal) |
                                                         static_cast<int>(style.vertical) << kVerticalShift |
                                                         (style.wrap ? kWrapFlag : 0));
        // Both colours of the packed colour word are black's palette index.
        const std::uint16_t black = paletteIndex(kXlsBlack);
        d.u16(fontIndexFor(style))
            .u16(formatIndexFor(style))
            .u16(kLockedCell)
            .u8(alignment)
            .u8(style.rotation)
            .u16(merged ? kUsedAttributesMerged : kUsedAttributes)
            .zeros(8) // no borders, no fill
            .u16(static_cast<std::uint16_t>(black + (black << kBackColorShift)));
        // Byte-identical XF data is shared. The entry at position p of the list, counting the
        // fixed six, is XF 15 + p.
        const auto it = std::find(m_xfList.begin(), m_xfList.end(), d.data());
        if (it != m_xfList.end())
            return static_cast<std::uint16_t>(kFirstListedXf + (it - m_xfList.begin()));
        m_xfList.push_back(d.data());
        return static_cast<std::uint16_t>(kFirstListedXf + m_xfList.size() - 1);
    }

    std::uint16_t xfOf(const XlsSheetCell& cell)
    {
        // Neighbouring cells mostly share their style: the last one found is asked first.
        const std::pair<const XlsCellStyle*, bool> key{cell.style, !cell.bounds.isSingleCell()};
        // Only the last key looked up is cached. at throws for a key that collectStyles did not
        // register.
        if (key != m_lastStyle.first)
            m_lastStyle = {key, m_xfOfStyle.at(key)};
        return m_lastStyle.second;
    }

    // ---- workbook globals ----------------------------------------------------------------------------

    void writeGlobals()
    {
        m_out.record(
            Record::BOF,
            BiffData().u16(kBiff8Version).u16(kGlobalsType).u16(kBuild).u16(kBuildYear).u32(0).u32(kBiff8Version));
        m_out.record(Record::InterfaceHdr, BiffData().u16(kCodePage1252));
        m_out.record(Record::Mms, BiffData().u16(0));
        m_out.record(Record::InterfaceEnd);
        BiffData access;
        // The title is written and padded with spaces to 112 bytes, then cut to 112, so a long
        // title loses its end.
        access.unicode16(m_title);
        access.bytes(QByteArray(std::max(0, kWriteAccessSize - access.size()), ' '));
        m_out.record(Record::WriteAccess, access.data().left(kWriteAccessSize));
        m_out.record(Record::CodePage, BiffData().u16(kCodePage1252));
        m_out.record(Record::DSF, BiffData().u16(0));
        m_out.record(Record::Excel9File);
        BiffData tabs;
        // RRTabId lists 1 to n, one entry per sheet.
        for (int i = 0; i < sheetCount(); ++i)
            tabs.u16(static_cast<std::uint16_t>(i + 1));
        m_out.record(Record::RRTabId, tabs);
        m_out.record(Record::BuiltInFnGroupCount, BiffData().u16(kBuiltInFunctionGroups));
        // The five protection records are all written with 0.
        for (const Record r :
             {Record::WinProtect, Record::Protect, Record::Password, Record::Prot4Rev, Record::Prot4RevPass})
            m_out.record(r, BiffData().u16(0));
        const Window1Values w;
        m_out.record(Record::Window1, BiffData()
                                          .u16(w.left)
                                          .u16(w.top)
                                          .u16(w.width)
                                          .u16(w.height)
                                          .u16(w.flags)
                                          .u16(w.activeSheet)
                                          .u16(w.firstVisibleTab)
                                          .u16(w.selectedTabs)
                                          .u16(w.tabRatio));
        m_out.record(Record::Backup, BiffData().u16(0));
        m_out.record(Record::HideObj, BiffData().u16(0));
        m_out.record(Record::Date1904, BiffData().u16(0));
        m_out.record(Record::CalcPrecision, BiffData().u16(1));
        m_out.record(Record::RefreshAll, BiffData().u16(0));
        m_out.record(Record::BookBool, BiffData().u16(0));
        writeFonts();
        writeFormats();
        // The fifteen whole records become XF 0 to 14, so the listed entries that follow start at
        // kFirstListedXf.
        for (const char* xf : kFixedXfRecords)
            m_out.raw(bytesFromHex(xf));
        for (const QByteArray& xf : m_xfList)
            m_out.record(Record::XF, xf);
        for (const char* style : kStyleRecords)
            m_out.raw(bytesFromHex(style));
        m_out.record(Record::UsesELFs, BiffData().u16(0));
        for (int i = 0; i < sheetCount(); ++i) {
            // This is where the BoundSheet8 data begins, which is its u32 stream-position field.
            // The field is written as 0 here and patched by write once the sheet's BOF position is
            // known.
            m_boundSheetPositions.push_back(m_out.position() + biff::kRecordHeaderSize);
            m_out.record(Record::BoundSheet8,
                         BiffData().u32(0).u16(0).unicode8(m_sheets[static_cast<std::size_t>(i)]->name()));
        }
        m_out.record(Record::Country, BiffData().u16(kCountryCode).u16(kCountryCode));
        // The string table sits in the globals and must be built before any sheet, because it
        // fills m_textCells.
        writeSharedStrings();
        m_out.record(Record::EOF_);
    }

    void writeFonts()
    {
        // Four identical Arial 10 fonts fill the fixed slots. Custom fonts follow in m_fonts
        // order, matching the indexes that fontIndexFor gave.
        const FontKey standard{QStringLiteral("Arial"), 10, kXlsBlack, false, false, false, false};
        for (int i = 0; i < kFixedFonts; ++i)
            m_out.record(Record::Font, fontRecord(standard, kWindowTextColor));
        for (const FontKey& f : m_fonts)
            m_out.record(Record::Font, fontRecord(f, paletteIndex(f.color)));
    }

    void writeFormats()
    {
        for (const FixedFormat& f : kFixedFormats)
            m_out.record(Record::Format, BiffData().u16(f.index).unicode16(QString::fromUtf16(f.code)));
        // Custom formats are numbered 50 + i, in the same order formatIndexFor gave them.
        for (std::size_t i = 0; i < m_formats.size(); ++i) {
            m_out.record(Record::Format,
                         BiffData().u16(static_cast<std::uint16_t>(kFirstCustomFormat + i)).unicode16(m_formats[i]));
        }
    }

    // ---- the shared string table ----------------------------------------------------------------------

    void writeSharedStrings()
    {
        // The counts are known once every text is written; they are put in place then.
        const std::int64_t countsPosition = m_out.position() + biff::kRecordHeaderSize;
        // One record's data at a time, gathered in place: there is a piece of it for every text cell.
        std::array<char, biff::kMaxRecordData> piece{};
        // The number of bytes of piece already filled for the record being built.
        int used = 0;
        const auto append = [&](const char* data, qsizetype length) {
            std::memcpy(piece.data() + used, data, static_cast<std::size_t>(length));
            used += static_cast<int>(length);
        };
        bool first = true;
        // pieceStart is the stream position where the record being built will start; ExtSST
        // positions are measured from it.
        std::int64_t pieceStart = m_out.position();
        const auto endPiece = [&] {
            // The first record is the SST and every later one is a Continue.
            m_out.record(first ? Record::SST : Record::Continue, piece.data(), used);
            first = false;
            used = 0;
            pieceStart = m_out.position();
        };
        const auto room = [&] { return biff::kMaxRecordData - used; };

        // Eight zero bytes hold the total and unique string counts until the end. Every text cell
        // gets its own entry, with no merging of equal texts, so both counts end up equal.
        const char counts[2 * sizeof(std::uint32_t)] = {};
        append(counts, sizeof counts);
        BiffData buckets;
        buckets.u16(kStringsPerBucket);
        std::uint32_t entry = 0;
        // One list of flags per sheet, with one entry for every range visited, whether or not it
        // holds a text.
        m_textCells.assign(m_sheets.size(), {});
        for (int i = 0; i < sheetCount(); ++i) {
            std::vector<bool>& textCells = m_textCells[static_cast<std::size_t>(i)];
            forEachRange(
                *m_sheets[static_cast<std::size_t>(i)], XlsValueUse::Texts, [&](int, const XlsSheetCell& cell) {
                    textCells.push_back(cell.hasText);
                    if (!cell.hasText)
                        return;
                    // A string starts only where more than four bytes remain. That leaves room for
                    // its three-byte header and at least one character, so the loop below always
                    // makes progress.
                    if (room() <= kMinRoomForMore)
                        endPiece();
                    if (entry % kStringsPerBucket == 0) {
                        // Every eighth string records its absolute stream position and its offset
                        // within its record, which counts the record header.
                        const auto offset = static_cast<std::uint16_t>(biff::kRecordHeaderSize + used);
                        buckets.u32(static_cast<std::uint32_t>(pieceStart + offset)).u16(offset).u16(0);
                    }
                    ++entry;
                    // The count is in UTF-16 units for a QString and one character per byte for
                    // code-page text.
                    const qsizetype count =
                        cell.text ? cell.text->size() : static_cast<qsizetype>(cell.codePageBytes.size());
                    char header[kStringHeaderSize];
                    qToLittleEndian(static_cast<std::uint16_t>(count), header);
                    header[2] = static_cast<char>(kUncompressedFlag);
                    append(header, kStringHeaderSize);
                    // The characters go straight into the record, split where a record ends.
                    qsizetype done = 0;
                    while (done < count) {
                        // Only whole characters are written: with 9 bytes of room, 4 characters (8
                        // bytes) go in and 1 byte stays unused.
                        const qsizetype n = std::min<qsizetype>(count - done, room() / 2);
                        if (cell.text) {
                            qToLittleEndian<char16_t>(reinterpret_cast<const char16_t*>(cell.text->constData()) + done,
                                                      n, piece.data() + used);
                        } else {
                            putCodePageText(
                                *cell.codePage,
                                cell.codePageBytes.substr(static_cast<std::size_t>(done), static_cast<std::size_t>(n)),
                                piece.data() + used);
                        }
                        used += static_cast<int>(2 * n);
                        done += n;
                        // When characters remain, a new Continue record starts, and it must begin
                        // with the flag byte again before the rest of the characters.
                        if (done < count && room() <= kMinRoomForMore) {
                            endPiece();
                            const char flag = static_cast<char>(kUncompressedFlag);
                            append(&flag, 1);
                        }
                    }
                });
        }
        // A workbook without texts has no string table.
        if (entry == 0)
            return;
        // Writes the last record, then the bucket list, then the real counts into the placeholder.
        endPiece();
        m_out.record(Record::ExtSST, buckets);
        m_out.patch(countsPosition, BiffData().u32(entry).u32(entry).data());
    }

    // ---- a sheet --------------------------------------------------------------------------------------

    void writeSheet(const XlsSheetSource& sheet, bool selected, std::uint32_t& sharedIndex)
    {
        const XlsBounds used = sheet.usedArea();
        const int firstRow = sheet.isEmpty() ? 0 : used.top;
        const int endRow = sheet.isEmpty() ? 0 : used.bottom + 1;
        // Rows are split into blocks of 32: 70 used rows make 3 blocks. An empty sheet uses rows 0
        // to 0 and has no blocks.
        const int blocks = (endRow - firstRow + kRowsPerBlock - 1) / kRowsPerBlock;

        m_out.record(Record::BOF,
                     BiffData().u16(kBiff8Version).u16(kWorksheetType).u16(kBuild).u16(kBuildYear).u32(0).u32(0));
        // The Index record carries 16 fixed bytes and then one u32 DBCell position per block; this
        // is where those slots begin.
        const std::int64_t dbCellPositions = m_out.position() + biff::kRecordHeaderSize + 16;
        m_out.record(Record::Index, BiffData()
                                        .u32(0)
                                        .u32(static_cast<std::uint32_t>(firstRow))
                                        .u32(static_cast<std::uint32_t>(endRow))
                                        .u32(0)
                                        .zeros(4 * blocks));
        writeSheetSettings(sheet);
        // The Dimensions record gives the first row, the row after the last, the first column and
        // the column after the last.
        m_out.record(Record::Dimensions, BiffData()
                                             .u32(static_cast<std::uint32_t>(firstRow))
                                             .u32(static_cast<std::uint32_t>(endRow))
                                             .u16(static_cast<std::uint16_t>(sheet.isEmpty() ? 0 : used.left))
                                             .u16(static_cast<std::uint16_t>(sheet.isEmpty() ? 0 : used.right + 1))
                                             .u16(0));
        // The blocks' positions go into the index in one piece once all are known: one patch of the
        // file rather than one per block.
        QByteArray positions(4 * blocks, '\0');
        for (int b = 0; b < blocks; ++b) {
            // With firstRow 5 and endRow 75, the blocks cover rows 5–36, 37–68 and 69–74.
            const int top = firstRow + b * kRowsPerBlock;
            const int bottom = std::min(endRow, top + kRowsPerBlock) - 1;
            const std::int64_t dbCell = writeRowBlock(sheet, top, bottom, sharedIndex);
            qToLittleEndian(static_cast<std::uint32_t>(dbCell), positions.data() + 4 * b);
        }
        if (blocks > 0)
            m_out.patch(dbCellPositions, positions);
        // Only the sheet that write marks as selected (the first) gets the selected flag.
        m_out.record(Record::Window2,
                     BiffData()
                         .u16(static_cast<std::uint16_t>(kWindow2Flags | (selected ? kWindow2Selected : 0)))
                         .u16(0)
                         .u16(0)
                         .u32(kGridColorIndex)
                         .u16(0)
                         .u16(0)
                         .u32(0));
        m_out.record(Record::Selection,
                     BiffData().u8(kActivePane).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).u8(0).u8(0));
        m_out.record(Record::EOF_);
    }

    void writeSheetSettings(const XlsSheetSource& sheet)
    {
        const XlsPageSetup& page = sheet.pageSetup();
        m_out.record(Record::CalcMode, BiffData().u16(kCalcAutomatic));
        m_out.record(Record::CalcCount, BiffData().u16(kIterationCount));
        m_out.record(Record::CalcRefMode, BiffData().u16(kA1References));
        m_out.record(Record::CalcIter, BiffData().u16(0));
        m_out.raw(bytesFromHex(kCalcDeltaRecord));
        m_out.record(Record::CalcSaveRecalc, BiffData().u16(1));
        m_out.record(Record::PrintRowCol, BiffData().u16(page.printHeadings ? 1 : 0));
        m_out.record(Record::PrintGrid, BiffData().u16(page.printGridlines ? 1 : 0));
        m_out.record(Record::GridSet, BiffData().u16(1));
        m_out.record(Record::Guts, BiffData().zeros(8));
        m_out.record(Record::DefaultRowHeight, BiffData().u16(0).u16(kRowHeight));
        m_out.record(Record::WsBool, BiffData().u16(kWsBoolFlags));
        // An empty header or footer is written as a record with no data.
        m_out.record(Record::Header, page.header.isEmpty() ? BiffData() : BiffData().unicode16(page.header));
        m_out.record(Record::Footer, page.footer.isEmpty() ? BiffData() : BiffData().unicode16(page.footer));
        m_out.record(Record::HCenter, BiffData().u16(page.centerHorizontally ? 1 : 0));
        m_out.record(Record::VCenter, BiffData().u16(page.centerVertically ? 1 : 0));
        m_out.record(Record::LeftMargin, BiffData().f64(page.leftMargin));
        m_out.record(Record::RightMargin, BiffData().f64(page.rightMargin));
        m_out.record(Record::TopMargin, BiffData().f64(page.topMargin));
        m_out.record(Record::BottomMargin, BiffData().f64(page.bottomMargin));
        m_out.record(Record::Setup, BiffData()
                                        .u16(static_cast<std::uint16_t>(page.paperSize))
                                        .u16(static_cast<std::uint16_t>(page.scale))
                                        .u16(static_cast<std::uint16_t>(page.firstPageNumber))
                                        .u16(static_cast<std::uint16_t>(page.fitWidth))
                                        .u16(static_cast<std::uint16_t>(page.fitHeight))
                                        .u16(page.landscape ? 0 : kPortraitFlag)
                                        .u16(0)
                                        .u16(0)
                                        .f64(page.headerMargin)
                                        .f64(page.footerMargin)
                                        .u16(static_cast<std::uint16_t>(page.copies)));
        m_out.record(Record::DefColWidth, BiffData().u16(kDefaultColumnWidth));
        for (const auto& [column, characters] : sheet.columnWidths()) {
            // 12.5 characters give 3200 units. 300 characters would give 76800, which is clamped
            // to 65280, and negative widths become 0.
            const auto width = static_cast<std::uint16_t>(std::clamp(
                std::lround(characters * kColumnWidthUnitsPerCharacter), 0L, static_cast<long>(kLargestColumnWidth)));
            // Each ColInfo covers a single column, from column to column.
            m_out.record(Record::ColInfo, BiffData()
                                              .u16(static_cast<std::uint16_t>(column))
                                              .u16(static_cast<std::uint16_t>(column))
                                              .u16(width)
                                              .u16(static_cast<std::uint16_t>(kFirstListedXf))
                                              .u16(0)
                                              .u16(0));
        }
    }

    // Writes rows top…bottom: their Row records, their cells and the DBCell; returns the DBCell's position.
    std::int64_t writeRowBlock(const XlsSheetSource& sheet, int top, int bottom, std::uint32_t& sharedIndex)
    {
        // The block starts with its first Row record; the DBCell's backward offset is measured to
        // this point.
        const std::int64_t blockStart = m_out.position();
        for (int row = top; row <= bottom; ++row) {
            // Every row of the block gets a Row record, even one without ranges, which writes
            // columns 0 to 0.
            const auto [firstColumn, endColumn] = sheet.columnSpan(row);
            // Row, first column, column after the last, height, then four words of zero: assembled in
            // place, one for every row.
            char d[kRowRecordSize - biff::kRecordHeaderSize] = {};
            qToLittleEndian(static_cast<std::uint16_t>(row), d);
            qToLittleEndian(static_cast<std::uint16_t>(firstColumn), d + 2);
            qToLittleEndian(static_cast<std::uint16_t>(endColumn), d + 4);
            qToLittleEndian(kRowHeight, d + 6);
            m_out.record(Record::Row, d, static_cast<int>(sizeof d));
        }
        std::array<std::int64_t, kRowsPerBlock> cellStarts{};
        const auto rows = static_cast<std::size_t>(bottom - top + 1);
        for (std::size_t i = 0; i < rows; ++i) {
            cellStarts[i] = m_out.position();
            writeCells(sheet, top + static_cast<int>(i), sharedIndex);
        }
        // Where the block starts, then where each row's cells start after the row's cells before them.
        const std::int64_t dbCell = m_out.position();
        // With blockStart B and row cells starting at C1, C2 and C3, the offsets are C1 − (B +
        // kRowRecordSize), C2 − C1 and C3 − C2. A row without cells gives 0 to the next row.
        char* d = m_out.recordInPlace(Record::DBCell, sizeof(std::uint32_t) + rows * sizeof(std::uint16_t));
        qToLittleEndian(static_cast<std::uint32_t>(dbCell - blockStart), d);
        for (std::size_t i = 0; i < rows; ++i) {
            const std::int64_t from = i == 0 ? blockStart + kRowRecordSize : cellStarts[i - 1];
            qToLittleEndian(static_cast<std::uint16_t>(cellStarts[i] - from),
                            d + sizeof(std::uint32_t) + i * sizeof(std::uint16_t));
        }
        return dbCell;
    }

    void writeCells(const XlsSheetSource& sheet, int row, std::uint32_t& sharedIndex)
    {
        // The string table gave each text its index in order: here only whether a cell has one matters,
        // and the string table's visit noted that for every cell, so the texts are not read again.
        for (const XlsSheetCell& cell : sheet.rowCells(row, XlsValueUse::Numbers)) {
            // The flag index advances for every range, whatever its value, so it stays in step
            // with the flags collected by the string-table pass.
            const bool hasText = (*m_sheetTextCells)[m_nextCell++];
            const std::uint16_t xf = xfOf(cell);
            // Row, column and XF, then the value: written where the record goes, as there are a great many.
            char* d = nullptr;
            // A number takes precedence; otherwise a range with a text refers to the next
            // shared-string index, and anything else is written blank.
            if (cell.number) {
                d = m_out.recordInPlace(Record::Number, kCellHeadSize + sizeof(double));
                qToLittleEndian(std::bit_cast<std::uint64_t>(*cell.number), d + kCellHeadSize);
            } else if (hasText) {
                d = m_out.recordInPlace(Record::LabelSst, kCellHeadSize + sizeof(std::uint32_t));
                // The index grows in the same order in which writeSharedStrings wrote the texts,
                // so each LabelSst matches its own entry.
                qToLittleEndian(sharedIndex++, d + kCellHeadSize);
            } else {
                d = m_out.recordInPlace(Record::Blank, kCellHeadSize);
            }
            qToLittleEndian(static_cast<std::uint16_t>(row), d);
            // A merged range is written only at its top-left cell.
            qToLittleEndian(static_cast<std::uint16_t>(cell.bounds.left), d + 2);
            qToLittleEndian(xf, d + 4);
        }
    }

    int sheetCount() const { return static_cast<int>(m_sheets.size()); }

    QString m_title;
    std::span<const XlsSheetSource* const> m_sheets;
    BiffStream& m_out;
    std::vector<FontKey> m_fonts;     // after the fixed four
    std::vector<QString> m_formats;   // from index 50 on
    std::vector<QByteArray> m_xfList; // from XF 15 on
    // Maps a style pointer together with its merged flag to the XF chosen for it; filled by
    // collectStyles and read through xfOf.
    std::map<std::pair<const XlsCellStyle*, bool>, std::uint16_t> m_xfOfStyle;
    // The single cached lookup used by xfOf.
    std::pair<std::pair<const XlsCellStyle*, bool>, std::uint16_t> m_lastStyle{{nullptr, false}, 0};
    // Stream positions of the BoundSheet8 position fields, one per sheet in sheet order.
    std::vector<std::int64_t> m_boundSheetPositions;
    // Whether each range of each sheet holds a text, in visiting order, as the string table found.
    std::vector<std::vector<bool>> m_textCells;
    const std::vector<bool>* m_sheetTextCells = nullptr; // the sheet being written's
    std::size_t m_nextCell = 0;                          // its next range
};

} // namespace

void XlsWriter::saveAsXls(const XlsWorkbook& workbook, const QString& path)
{
    // Only pointers are collected, so the workbook's sheets must stay alive while the file is
    // written.
    std::vector<const XlsSheetSource*> sheets;
    for (int i = 0; i < workbook.sheetCount(); ++i)
        sheets.push_back(&workbook.sheet(i));
    saveAsXls(workbook.title(), sheets, path);
}

void XlsWriter::saveAsXls(const QString& title, std::span<const XlsSheetSource* const> sheets, const QString& path)
{
    CompoundFileWriter file(path, kWorkbookStream);
    BiffStream stream(file);
    // The title is cut to kMaxTitleLength and trimmed before it goes into WriteAccess.
    WorkbookStreamWriter(title.left(XlsWorkbook::kMaxTitleLength).trimmed(), sheets, stream).write();
    stream.flush();
    file.finish();
}

} // namespace darni::output::xls
