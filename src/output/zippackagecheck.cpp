// A zipped package read back after a library wrote it.
#include "zippackagecheck.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace darni::output {

namespace {
// The zip format's records and the places of the fields read here (PKWARE's APPNOTE).
constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr qsizetype kEndOfDirectorySize = 22;
constexpr qsizetype kLongestZipComment = 0xFFFF;
constexpr qsizetype kEndEntryCount = 10;
constexpr qsizetype kEndDirectoryOffset = 16;
constexpr qsizetype kEntrySize = 46;
constexpr qsizetype kEntryMethod = 10;
constexpr qsizetype kEntryCrc = 16;
constexpr qsizetype kEntryCompressedSize = 20;
constexpr qsizetype kEntrySize32 = 24;
constexpr qsizetype kEntryNameLength = 28;
constexpr qsizetype kEntryExtraLength = 30;
constexpr qsizetype kEntryCommentLength = 32;
constexpr qsizetype kEntryLocalOffset = 42;
constexpr qsizetype kLocalHeaderSize = 30;
constexpr qsizetype kLocalNameLength = 26;
constexpr qsizetype kLocalExtraLength = 28;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// Inflated a piece at a time; the head is kept to find the root element, the tail to find its end.
constexpr std::size_t kInflatePiece = 64 * 1024;
// Head and tail are kept at most these sizes, so a part of any length is checked in bounded
// memory.
constexpr qsizetype kHeadKept = 1024;
constexpr qsizetype kTailKept = 256;

template <typename T>
T valueAt(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// Where a worksheet's row ends.
constexpr std::string_view kRowEnd = "</row>";

// One part's bytes as they come out: size, CRC-32, the first and the last ones, and the rows that end
// in them.
struct PartReading
{
    std::uint64_t size = 0;
    // The CRC starts from zlib's initial value and is extended piece by piece, so it matches the
    // directory's CRC-32 of the whole part once every byte has been taken.
    uLong crc = crc32(0, nullptr, 0);
    QByteArray head;
    QByteArray tail;
    qsizetype rowEnds = 0;

    // Row ends are counted before the tail is updated, because the count of a row end split
    // between pieces needs the previous tail; for example a 100-byte piece after a 200-byte tail
    // gives 300 bytes, trimmed to the last 256.
    void take(const char* data, std::size_t n)
    {
        size += n;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
        countRowEnds(data, n);
        if (head.size() < kHeadKept)
            head.append(data, std::min<qsizetype>(static_cast<qsizetype>(n), kHeadKept - head.size()));
        if (static_cast<qsizetype>(n) >= kTailKept) {
            tail = QByteArray(data + n - kTailKept, kTailKept);
            return;
        }
        tail.append(data, static_cast<qsizetype>(n));
        if (tail.size() > kTailKept)
            tail.remove(0, tail.size() - kTailKept);
    }

    // Counts the row ends in the piece, one split between the last piece and this one included.
    void countRowEnds(const char* data, std::size_t n)
    {
        // At most five bytes are carried and at most five appended, so the joint is too short to
        // hold a whole "</row>" from either side; it finds only one that spans the boundary, as
        // "</ro" then "w>", and nothing is counted twice.
        const std::size_t carried = std::min(static_cast<std::size_t>(tail.size()), kRowEnd.size() - 1);
        std::string joint(tail.constData() + tail.size() - carried, carried);
        joint.append(data, std::min(n, kRowEnd.size() - 1));
        for (std::size_t at = joint.find(kRowEnd); at != std::string::npos; at = joint.find(kRowEnd, at + 1))
            ++rowEnds;
        const std::string_view piece(data, n);
        for (std::size_t at = piece.find(kRowEnd); at != std::string_view::npos; at = piece.find(kRowEnd, at + 1))
            ++rowEnds;
    }
};

// Raw deflate, with no zlib header, as zip entries hold it, is inflated up to 64 KB at a time into
// the reading. True only when the stream reaches its end; a stream whose input runs out first
// stops on Z_BUF_ERROR with no input left and gives false, as does any other inflate error.
bool inflateInto(const char* data, qsizetype size, PartReading& reading)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    std::array<char, kInflatePiece> piece{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = static_cast<uInt>(piece.size());
        status = inflate(&stream, Z_NO_FLUSH);
        reading.take(piece.data(), piece.size() - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

// The name of the document's root element: the first element after the declarations.
QByteArray rootElementOf(const QByteArray& head)
{
    qsizetype at = 0;
    for (;;) {
        at = head.indexOf('<', at);
        if (at < 0 || at + 1 >= head.size())
            return {};
        if (head[at + 1] != '?' && head[at + 1] != '!')
            break;
        // Steps past this "<" so the next search finds the following one.
        ++at;
    }
    qsizetype end = at + 1;
    while (end < head.size() && head[end] != ' ' && head[end] != '>' && head[end] != '/' && head[end] != '\r' &&
           head[end] != '\n')
        ++end;
    return head.mid(at + 1, end - at - 1);
}

bool endsWithRootClosed(const PartReading& reading)
{
    const QByteArray root = rootElementOf(reading.head);
    if (root.isEmpty())
        return false;
    const QByteArray tail = reading.tail.trimmed();
    // A root closed by its own end tag, or an empty root such as "<?xml ...?><Types/>" where the
    // head has at most two "<".
    return tail.endsWith("</" + root + '>') || (tail.endsWith("/>") && reading.head.count('<') <= 2);
}

// Only these parts are checked for a closed root element; other parts are judged by size and CRC
// alone.
bool isXmlPart(const QByteArray& name)
{
    return name.endsWith(".xml") || name.endsWith(".rels");
}
} // namespace

// The whole package is read into memory and each directory entry is checked in order against its
// local header and data; the first problem found is returned as the sentence for the user, nothing
// when every part is whole.
std::optional<QString> zipPackageProblem(const QString& path, const RowsByPart& rows)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("книгу не удалось прочитать после записи");
    const QByteArray zip = file.readAll();
    const QString broken = QStringLiteral("оглавление книги записано не полностью");
    // The end of the directory stands last, before a comment of up to 64 KB.
    qsizetype end = -1;
    // Searches backward from the last place the end record fits; for a 1000-byte file with no
    // comment the first place tried is 978.
    for (qsizetype at = zip.size() - kEndOfDirectorySize;
         at >= 0 && at >= zip.size() - kEndOfDirectorySize - kLongestZipComment; --at) {
        if (valueAt<std::uint32_t>(zip, at) == kEndOfDirectorySignature) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return broken;
    const int entries = valueAt<std::uint16_t>(zip, end + kEndEntryCount);
    qsizetype entry = valueAt<std::uint32_t>(zip, end + kEndDirectoryOffset);
    if (entries == 0)
        return broken;
    for (int i = 0; i < entries; ++i) {
        // Each directory entry must start before the end record, where a package cut short would
        // place it.
        if (entry + kEntrySize > end || valueAt<std::uint32_t>(zip, entry) != kDirectoryEntrySignature)
            return broken;
        const auto method = valueAt<std::uint16_t>(zip, entry + kEntryMethod);
        const auto crc = valueAt<std::uint32_t>(zip, entry + kEntryCrc);
        const qsizetype packed = valueAt<std::uint32_t>(zip, entry + kEntryCompressedSize);
        const std::uint64_t size = valueAt<std::uint32_t>(zip, entry + kEntrySize32);
        const qsizetype nameLength = valueAt<std::uint16_t>(zip, entry + kEntryNameLength);
        const qsizetype extraLength = valueAt<std::uint16_t>(zip, entry + kEntryExtraLength);
        const qsizetype commentLength = valueAt<std::uint16_t>(zip, entry + kEntryCommentLength);
        const qsizetype local = valueAt<std::uint32_t>(zip, entry + kEntryLocalOffset);
        const QByteArray name = zip.mid(entry + kEntrySize, nameLength);
        // The next entry follows the fixed 46 bytes and this entry's name, extra field and
        // comment.
        entry += kEntrySize + nameLength + extraLength + commentLength;

        const QString cut = QStringLiteral("часть %1 записана не полностью").arg(QString::fromUtf8(name));
        if (local + kLocalHeaderSize > end || valueAt<std::uint32_t>(zip, local) != kLocalHeaderSignature)
            return cut;
        // The data offset uses the local header's own name and extra lengths, which may differ
        // from the directory's.
        const qsizetype data = local + kLocalHeaderSize + valueAt<std::uint16_t>(zip, local + kLocalNameLength) +
                               valueAt<std::uint16_t>(zip, local + kLocalExtraLength);
        if (data + packed > end)
            return cut;
        PartReading reading;
        // A stored part is taken as it stands; any method other than stored or deflate counts as a
        // part cut short.
        if (method == kStored)
            reading.take(zip.constData() + data, static_cast<std::size_t>(packed));
        else if (method != kDeflated || !inflateInto(zip.constData() + data, packed, reading))
            return cut;
        // Size and CRC must both match the directory's values for the bytes to count as the part
        // that was meant.
        if (reading.size != size || reading.crc != crc)
            return cut;
        if (isXmlPart(name) && !endsWithRootClosed(reading))
            return cut;
        // Only parts named in rows are checked, and their count of "</row>" must equal the number
        // given, the header row included.
        if (const auto expected = rows.find(name); expected != rows.end() && expected->second != reading.rowEnds)
            return cut;
    }
    return std::nullopt;
}

} // namespace darni::output
