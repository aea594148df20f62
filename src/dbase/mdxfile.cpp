// The dBase IV multiple index file beside a table.
#include "mdxfile.h"

#include "dbaselog.h"
#include "files/atomicfile.h"
#include "files/fileerror.h"
#include "indextag.h"
#include "numerickey.h"
#include "tableerror.h"

#include <QDate>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <set>

namespace darni::dbase {

namespace {
using namespace mdx;

// File header.
constexpr int kVersionOffset = 0;
// read and tagsInUse refuse any file whose first byte is not this value.
constexpr std::uint8_t kVersion = 2;
constexpr int kCreatedOffset = 1;
constexpr int kTableNameOffset = 4;
constexpr int kTableNameSize = 16;
constexpr int kPagesPerBlockOffset = 20;
constexpr int kBlockSizeOffset = 22;
constexpr int kProductionOffset = 24;
constexpr int kEntriesOffset = 25;
constexpr int kEntrySizeOffset = 26;
constexpr int kTagsInUseOffset = 28;
constexpr int kFilePagesOffset = 32;
constexpr int kUpdatedOffset = 44;
constexpr int kYearBase = 1900;

// Tag table entry.
constexpr int kEntryHeaderPageOffset = 0;
constexpr int kEntryNameOffset = 4;
constexpr int kEntryNameSize = 11;
constexpr int kEntryKeyFormatOffset = 15;
// The three thread bytes link tag table entries into a search tree over their names. build sets
// them to form a chain.
constexpr int kEntryLessThreadOffset = 16;
constexpr int kEntryGreaterThreadOffset = 17;
constexpr int kEntryBackThreadOffset = 18;
constexpr int kEntryKeyTypeOffset = 20;

// Tag header.
constexpr int kRootPageOffset = 0;
constexpr int kTagFilePagesOffset = 4;
constexpr int kTagKeyFormatOffset = 8;
constexpr int kTagKeyTypeOffset = 9;
constexpr int kKeyLengthOffset = 12;
constexpr int kKeysPerBlockOffset = 14;
constexpr int kItemLengthOffset = 18;
constexpr int kExpressionOffset = 24;
constexpr int kExpressionSize = 220;

// Key block.
constexpr int kKeyCountOffset = 0;
constexpr int kLeftBlockOffset = 4;
// Each item is a 4-byte pointer, a record number in a leaf or a page in an interior block,
// followed by the key.
constexpr int kPointerSize = 4;

// A B-tree deeper than this cannot come from any table we can open.
constexpr int kMaxDepth = 16;

// These helpers do no bounds checks: each caller must keep the offset and its 2 or 4 bytes inside
// the array.
void put16(QByteArray& b, qsizetype at, std::uint16_t v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    qToLittleEndian(v, b.data() + at);
}
std::uint16_t get16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
std::uint32_t get32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

void putDate(QByteArray& b, qsizetype at, QDate d)
{
    // The year is stored as its offset from 1900, kept to its low byte, then month and day take
    // one byte each.
    b[at] = static_cast<char>((d.year() - kYearBase) & 0xFF);
    b[at + 1] = static_cast<char>(d.month());
    b[at + 2] = static_cast<char>(d.day());
}

struct Node
{
    std::uint32_t page = 0;
    // This is a file offset rather than a pointer: the file keeps growing as blocks are appended,
    // which may move its buffer.
    qsizetype greatest = 0; // where in the file the greatest key under the node lies
};

// Builds a tag's B-tree bottom up from its keys in order: full leaves, then levels of interior
// blocks over them until one block, the root, remains. Blocks are laid out level by level, each
// written in place at the end of the file.
class TreeWriter
{
public:
    // nextPage is the caller's counter, so successive tags take pages one after another within one
    // file.
    TreeWriter(QByteArray& file, std::uint32_t& nextPage) : m_file(file), m_nextPage(nextPage) {}

    // Appends the tag's blocks and returns the root's page.
    std::uint32_t write(IndexTag& tag)
    {
        m_keyLength = tag.keyLength();
        m_item = keyItemLength(m_keyLength);
        const auto perBlock = static_cast<std::size_t>(keysPerBlock(m_keyLength));
        const std::size_t n = tag.size();
        // The levels above the leaves add less than one block in perBlock.
        const std::size_t leaves = std::max<std::size_t>(1, (n + perBlock - 1) / perBlock);
        // Reserves room for the leaves, the levels above them and up to kMaxDepth more blocks.
        m_file.reserve(m_file.size() + static_cast<qsizetype>(2 * leaves + kMaxDepth) * kBlockSize);

        std::vector<Node> level;
        // The second condition makes the loop write one leaf even when n is 0.
        for (std::size_t i = 0; i < n || level.empty(); i += perBlock) {
            const Node leaf = newNode(level);
            // This is the number of keys in this leaf: with 95 keys at 40 per block, the leaves
            // hold 40, 40 and 15.
            const std::size_t count = std::min(n, i + perBlock) - std::min(n, i);
            for (std::size_t k = 0; k < count; ++k) {
                const qsizetype item = itemAt(leaf, k);
                // A leaf item is the entry's slot as a 4-byte number, followed by the key, which
                // is written directly into the file.
                put32(m_file, item, tag.slotAt(i + k));
                tag.storedKey(i + k, reinterpret_cast<std::uint8_t*>(m_file.data() + item + kPointerSize));
            }
            put32(m_file, blockAt(leaf) + kKeyCountOffset, static_cast<std::uint32_t>(count));
            // An empty leaf's greatest key is its first item's, all zero.
            level.back().greatest = itemAt(leaf, count ? count - 1 : 0) + kPointerSize;
        }
        while (level.size() > 1) {
            std::vector<Node> parents;
            // A parent takes up to perBlock + 1 children, and each child except the last adds its
            // greatest key as the separator after its pointer. With 85 leaves at 40 keys per
            // block, the parents get 41, 41 and 3 children, and one root then sits over those 3
            // parents.
            for (std::size_t i = 0; i < level.size(); i += perBlock + 1) {
                const Node parent = newNode(parents);
                const std::size_t end = std::min(level.size(), i + perBlock + 1);
                for (std::size_t c = i; c < end; ++c) {
                    const qsizetype item = itemAt(parent, c - i);
                    put32(m_file, item, level[c].page);
                    // The separator is copied from bytes already written for the child. memmove is
                    // used because source and target lie in one array.
                    if (c + 1 < end)
                        std::memmove(m_file.data() + item + kPointerSize, m_file.constData() + level[c].greatest,
                                     static_cast<std::size_t>(m_keyLength));
                }
                // The key count is one fewer than the children, because the last pointer has no
                // key.
                put32(m_file, blockAt(parent) + kKeyCountOffset, static_cast<std::uint32_t>(end - i - 1));
                // The rightmost child's greatest key is the greatest under the parent, and it
                // becomes the separator one level up.
                parents.back().greatest = level[end - 1].greatest;
            }
            level = std::move(parents);
        }
        // With a single leaf, that leaf is the root.
        return level.front().page;
    }

private:
    // Appends an empty block to the file as the next node of `level`, linked to its left neighbour.
    Node newNode(std::vector<Node>& level)
    {
        const Node node{m_nextPage, 0};
        // Blocks must be appended in page order: the node's block begins exactly where the file
        // ends.
        Q_ASSERT(m_file.size() == blockAt(node));
        m_nextPage += kPagesPerBlock;
        // The zero fill leaves the pointer after a leaf's last key at 0, which is how TreeReader
        // tells a leaf from an interior block.
        m_file.resize(m_file.size() + kBlockSize, '\0');
        // Each block is linked to the previous block on its level; the first block gets 0.
        put32(m_file, blockAt(node) + kLeftBlockOffset, level.empty() ? 0 : level.back().page);
        level.push_back(node);
        return node;
    }

    static qsizetype blockAt(const Node& node) { return static_cast<qsizetype>(node.page) * kPageSize; }

    qsizetype itemAt(const Node& node, std::size_t k) const
    {
        return blockAt(node) + kNodeHeaderSize + static_cast<qsizetype>(k) * m_item;
    }

    QByteArray& m_file;
    std::uint32_t& m_nextPage;
    int m_keyLength = 0;
    int m_item = 0;
};

// ---- reading ----------------------------------------------------------------------------------

// A block starting at `page` lies inside a file of `pages` pages. Page numbers come from the file, so
// the test subtracts rather than adds: a page near 2^32 must not wrap round to a small one.
bool blockFits(std::uint32_t page, std::uint32_t pages)
{
    // This is the same test as page + kPagesPerBlock <= pages, and it is also false when the file
    // is shorter than one block.
    return pages >= static_cast<std::uint32_t>(kPagesPerBlock) && page <= pages - kPagesPerBlock;
}

class TreeReader
{
public:
    TreeReader(const QByteArray& file, std::uint32_t pages, int keyLength)
        : m_file(file), m_pages(pages), m_keyLength(keyLength), m_item(keyItemLength(keyLength)),
          m_perBlock(keysPerBlock(keyLength))
    {
    }

    bool walk(std::uint32_t page, int depth, StoredTag& into)
    {
        // The walk refuses depth beyond kMaxDepth, pages inside the file header, pages off a block
        // boundary or past the file's end, and pages seen before. A looping or shared child
        // therefore stops the walk instead of repeating it.
        if (depth > kMaxDepth || page < kHeaderPages || page % kPagesPerBlock != 0 || !blockFits(page, m_pages) ||
            !m_visited.insert(page).second)
            return false;
        const qsizetype at = static_cast<qsizetype>(page) * kPageSize;
        const std::uint32_t n = get32(m_file, at + kKeyCountOffset);
        // A count above what a block holds would read past the block.
        if (n > static_cast<std::uint32_t>(m_perBlock))
            return false;
        const auto itemAt = [&](std::uint32_t k) { return at + kNodeHeaderSize + static_cast<qsizetype>(k) * m_item; };
        // This is the pointer after the last key: 0 in a leaf, and the last child's page in an
        // interior block.
        const std::uint32_t last = get32(m_file, itemAt(n));
        if (last == 0) { // a leaf
            // Every leaf must lie at the same depth as the first leaf found.
            if (m_leafDepth >= 0 && m_leafDepth != depth)
                return false;
            m_leafDepth = depth;
            for (std::uint32_t k = 0; k < n; ++k) {
                // Leaves are reached left to right, so records and keys come out in tree order for
                // inOrder to check.
                into.records.push_back(get32(m_file, itemAt(k)));
                into.keys.push_back(m_file.mid(itemAt(k) + kPointerSize, m_keyLength));
            }
            return true;
        }
        // An interior block with n keys has n + 1 children.
        for (std::uint32_t k = 0; k <= n; ++k) {
            if (!walk(get32(m_file, itemAt(k)), depth + 1, into))
                return false;
        }
        return true;
    }

private:
    const QByteArray& m_file;
    std::uint32_t m_pages;
    int m_keyLength;
    int m_item;
    int m_perBlock;
    // This set is shared by the whole walk of one tag.
    std::set<std::uint32_t> m_visited;
    int m_leafDepth = -1;
};

int compareStoredKeys(const StoredTag& tag, const QByteArray& a, const QByteArray& b)
{
    if (tag.definition.keyType == 'N') {
        // Number keys are decoded and compared as values, as IndexTag orders them. Text keys
        // compare as unsigned bytes.
        const double x = numerickey::decode(reinterpret_cast<const std::uint8_t*>(a.constData()));
        const double y = numerickey::decode(reinterpret_cast<const std::uint8_t*>(b.constData()));
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return std::memcmp(a.constData(), b.constData(), static_cast<std::size_t>(a.size()));
}

bool inOrder(const StoredTag& tag)
{
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < tag.records.size(); ++i) {
        // A record number of 0, or one seen twice, makes the tag unusable.
        if (tag.records[i] == 0 || !seen.insert(tag.records[i]).second)
            return false;
        if (i == 0)
            continue;
        int c = compareStoredKeys(tag, tag.keys[i - 1], tag.keys[i]);
        // Negating the comparison lets one test check a descending tag: keys 5 then 7 give -1,
        // which becomes 1, and the tag is refused.
        if (tag.definition.descending)
            c = -c;
        // Equal keys must be in ascending record order, which is the order IndexTag keeps.
        if (c > 0 || (c == 0 && tag.records[i - 1] > tag.records[i]))
            return false;
    }
    return true;
}

std::optional<StoredTag> readTag(const QByteArray& bytes, int index, std::uint32_t pages)
{
    const qsizetype entry = kTagTableOffset + static_cast<qsizetype>(index) * kTagEntrySize;
    const std::uint32_t headerPage = get32(bytes, entry + kEntryHeaderPageOffset);
    // The header page must lie after the file header and inside the file.
    if (headerPage < kHeaderPages || !blockFits(headerPage, pages))
        return std::nullopt;
    StoredTag tag;
    const QByteArray name = bytes.mid(entry + kEntryNameOffset, kEntryNameSize);
    // The name runs up to the first zero byte, or takes all 11 bytes when there is none.
    tag.definition.name = QString::fromLatin1(name.left(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0')));
    const qsizetype h = static_cast<qsizetype>(headerPage) * kPageSize;
    const auto keyType = static_cast<char>(bytes[h + kTagKeyTypeOffset]);
    const int keyLength = get16(bytes, h + kKeyLengthOffset);
    // The key length, item length and keys per block must all match what this code writes for the
    // key type, so a tree with another layout is refused rather than misread.
    const bool lengthFits = keyType == 'N' ? keyLength == numerickey::kLength
                                           : (keyType == 'C' && keyLength >= 1 && keyLength <= kMaxTextKey);
    // The key type in the tag header must also agree with the one in the tag table entry.
    if (tag.definition.name.isEmpty() || keyType != static_cast<char>(bytes[entry + kEntryKeyTypeOffset]) ||
        !lengthFits || get16(bytes, h + kItemLengthOffset) != keyItemLength(keyLength) ||
        get16(bytes, h + kKeysPerBlockOffset) != keysPerBlock(keyLength))
        return std::nullopt;
    const QByteArray expression = bytes.mid(h + kExpressionOffset, kExpressionSize);
    const qsizetype end = expression.indexOf('\0');
    // indexOf gives -1 when the expression has no zero byte and 0 when it is empty; both are
    // refused.
    if (end <= 0)
        return std::nullopt;
    tag.definition.fieldName = QString::fromLatin1(expression.left(end));
    tag.definition.keyType = keyType;
    tag.definition.keyLength = keyLength;
    // Only the descending bit of the key format is read.
    tag.definition.descending = (static_cast<std::uint8_t>(bytes[h + kTagKeyFormatOffset]) & kKeyFormatDescending) != 0;

    TreeReader reader(bytes, pages, keyLength);
    // Any fault in the tree or in its order discards the whole tag.
    if (!reader.walk(get32(bytes, h + kRootPageOffset), 0, tag) || !inOrder(tag))
        return std::nullopt;
    return tag;
}
} // namespace

QByteArray MdxFile::build(const QString& tableName, std::vector<IndexTag*>& tags)
{
    // Sorts the caller's vector in place, because the name threads written below assume the
    // entries are in name order.
    std::sort(tags.begin(), tags.end(), [](const IndexTag* a, const IndexTag* b) { return a->name() < b->name(); });
    // The header pages start zeroed, so every field not set below, and every unused tag table
    // entry, stays 0.
    QByteArray file(kHeaderPages * kPageSize, '\0');
    std::uint32_t nextPage = kHeaderPages;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        IndexTag& tag = *tags[i];
        const std::uint32_t headerPage = nextPage;
        nextPage += kPagesPerBlock;
        // The header block is appended before the tree writer starts, because each new node must
        // begin exactly where the file ends.
        file.append(QByteArray(kBlockSize, '\0'));
        TreeWriter writer(file, nextPage);
        const std::uint32_t root = writer.write(tag);

        const qsizetype h = static_cast<qsizetype>(headerPage) * kPageSize;
        put32(file, h + kRootPageOffset, root);
        file[h + kTagKeyFormatOffset] =
            static_cast<char>(kKeyFormatField | (tag.isDescending() ? kKeyFormatDescending : 0));
        file[h + kTagKeyTypeOffset] = static_cast<char>(tag.keyType());
        put16(file, h + kKeyLengthOffset, static_cast<std::uint16_t>(tag.keyLength()));
        put16(file, h + kKeysPerBlockOffset, static_cast<std::uint16_t>(keysPerBlock(tag.keyLength())));
        put16(file, h + kItemLengthOffset, static_cast<std::uint16_t>(keyItemLength(tag.keyLength())));
        // The expression is cut to one byte under the field, so the zero fill leaves the
        // terminator that readTag requires.
        const QByteArray expression = tag.expression().toLatin1().left(kExpressionSize - 1);
        std::memcpy(file.data() + h + kExpressionOffset, expression.constData(),
                    static_cast<std::size_t>(expression.size()));

        const qsizetype e = kTagTableOffset + static_cast<qsizetype>(i) * kTagEntrySize;
        put32(file, e + kEntryHeaderPageOffset, headerPage);
        // The name is stored in upper case and cut to 10 bytes, which leaves a zero byte in the
        // 11-byte field.
        const QByteArray name = tag.name().toUpper().toLatin1().left(kEntryNameSize - 1);
        std::memcpy(file.data() + e + kEntryNameOffset, name.constData(), static_cast<std::size_t>(name.size()));
        file[e + kEntryKeyFormatOffset] = static_cast<char>(kKeyFormatField);
        // The name threads form a search tree over the tag names; in name order it is a chain.
        file[e + kEntryLessThreadOffset] = 0;
        // Entries are numbered from 1: entry i links forward to i + 2 and back to i. Three tags
        // thus get forward links 2, 3, 0 and back links 0, 1, 2.
        file[e + kEntryGreaterThreadOffset] = static_cast<char>(i + 1 < tags.size() ? i + 2 : 0);
        file[e + kEntryBackThreadOffset] = static_cast<char>(i);
        file[e + kEntryKeyTypeOffset] = static_cast<char>(tag.keyType());
    }

    const QDate today = QDate::currentDate();
    file[kVersionOffset] = static_cast<char>(kVersion);
    putDate(file, kCreatedOffset, today);
    // The table name uses the local 8-bit encoding and is cut to 15 bytes, which leaves a zero
    // byte.
    const QByteArray name = tableName.toLocal8Bit().left(kTableNameSize - 1);
    std::memcpy(file.data() + kTableNameOffset, name.constData(), static_cast<std::size_t>(name.size()));
    put16(file, kPagesPerBlockOffset, kPagesPerBlock);
    put16(file, kBlockSizeOffset, kBlockSize);
    file[kProductionOffset] = 1;
    file[kEntriesOffset] = static_cast<char>(kTagTableEntries);
    file[kEntrySizeOffset] = static_cast<char>(kTagEntrySize);
    put16(file, kTagsInUseOffset, static_cast<std::uint16_t>(tags.size()));
    // This is the total page count; read requires it times the page size to equal the file's
    // length.
    put32(file, kFilePagesOffset, nextPage);
    putDate(file, kUpdatedOffset, today);
    // The file's page count is known only after every tree is written. Each tag header therefore
    // gets it in a second pass, found through its tag table entry.
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const qsizetype h =
            static_cast<qsizetype>(get32(file, kTagTableOffset + static_cast<qsizetype>(i) * kTagEntrySize)) *
            kPageSize;
        put32(file, h + kTagFilePagesOffset, nextPage);
    }
    return file;
}

void MdxFile::write(const QString& path, const QString& tableName, std::vector<IndexTag*>& tags)
{
    // The whole file is built in memory before anything is written.
    const QByteArray bytes = build(tableName, tags);
    try {
        // The index is removed when the table closes and rebuilt when it is missing or damaged: it
        // must be whole when read, not outlive a power cut, so it is spared the syncs of the table.
        files::AtomicFile file(path, files::Durability::WholeWhenRead);
        file.write(bytes);
        file.commit();
    } catch (const files::FileError& e) {
        // The file error is logged, then thrown again as a TableError made from it.
        qCWarning(lcDbase) << "cannot write index" << path << e.message();
        throw TableError::from(e);
    }
}

std::optional<int> MdxFile::tagsInUse(const QByteArray& headerPages)
{
    // Only the header pages are needed here, since only size, version and tag count are checked,
    // not the tag trees.
    if (headerPages.size() < kHeaderPages * kPageSize ||
        static_cast<std::uint8_t>(headerPages[kVersionOffset]) != kVersion)
        return std::nullopt;
    const int inUse = get16(headerPages, kTagsInUseOffset);
    // A count above kMaxTags is refused.
    if (inUse > kMaxTags)
        return std::nullopt;
    return inUse;
}

std::optional<std::vector<StoredTag>> MdxFile::read(const QByteArray& bytes)
{
    // Any mismatch with the layout this code writes refuses the whole file.
    if (bytes.size() < kHeaderPages * kPageSize || bytes.size() % kPageSize != 0 ||
        static_cast<std::uint8_t>(bytes[kVersionOffset]) != kVersion ||
        get16(bytes, kPagesPerBlockOffset) != kPagesPerBlock || get16(bytes, kBlockSizeOffset) != kBlockSize ||
        bytes[kEntrySizeOffset] != kTagEntrySize)
        return std::nullopt;
    const std::uint32_t pages = get32(bytes, kFilePagesOffset);
    const int inUse = get16(bytes, kTagsInUseOffset);
    // The product is taken in 64 bits, because a page count read from the file times the page size
    // could overflow 32 bits.
    if (static_cast<qint64>(pages) * kPageSize != bytes.size() || inUse > kMaxTags)
        return std::nullopt;
    std::vector<StoredTag> tags;
    for (int i = 0; i < inUse; ++i) {
        auto tag = readTag(bytes, i, pages);
        // One bad tag refuses the whole file, so a caller gets every tag or none.
        if (!tag)
            return std::nullopt;
        tags.push_back(std::move(*tag));
    }
    return tags;
}

} // namespace darni::dbase
