// BIFF8 records written into a compound file's stream.
#include "biffstream.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

namespace darni::output::xls {

namespace {
// Each text in BiffData is written uncompressed, at two bytes per character, behind this flag.
constexpr std::uint8_t kUncompressedFlag = 0x01;
} // namespace

// Every builder appends to the end of m_data and returns *this, so a record's fields can be
// chained in order.
BiffData& BiffData::u8(std::uint8_t v)
{
    m_data.append(static_cast<char>(v));
    return *this;
}

BiffData& BiffData::u16(std::uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    m_data.append(b, 2);
    return *this;
}

BiffData& BiffData::u32(std::uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    m_data.append(b, 4);
    return *this;
}

BiffData& BiffData::f64(double v)
{
    char b[8];
    // The double's bit pattern is written as a little-endian 64-bit integer.
    qToLittleEndian(std::bit_cast<std::uint64_t>(v), b);
    m_data.append(b, 8);
    return *this;
}

BiffData& BiffData::unicode16(const QString& text)
{
    // The count is QString::size, in UTF-16 units, truncated to 16 bits. For "Ab" the bytes are 02
    // 00 01 41 00 62 00.
    u16(static_cast<std::uint16_t>(text.size()));
    u8(kUncompressedFlag);
    for (const QChar c : text)
        u16(c.unicode());
    return *this;
}

BiffData& BiffData::unicode8(const QString& text)
{
    // The same layout as unicode16, but the count is a single byte, so it is truncated to 8 bits.
    u8(static_cast<std::uint8_t>(text.size()));
    u8(kUncompressedFlag);
    for (const QChar c : text)
        u16(c.unicode());
    return *this;
}

BiffData& BiffData::bytes(const QByteArray& b)
{
    m_data.append(b);
    return *this;
}

BiffData& BiffData::zeros(int n)
{
    m_data.append(n, '\0');
    return *this;
}

// Spaces are stripped before decoding, so the hex pairs may be written separated by spaces.
QByteArray bytesFromHex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

namespace {
constexpr std::size_t kBufferBytes = 256 * 1024;
} // namespace

// The buffer holds kBufferBytes plus one largest record with its header, so after a flush any
// single piece written by record or recordInPlace fits.
BiffStream::BiffStream(CompoundFileWriter& file)
    : m_file(file), m_buffer(kBufferBytes + biff::kRecordHeaderSize + biff::kMaxRecordData)
{
}

// After a flush, data larger than the whole buffer goes straight to the file. Flushing first keeps
// it after the bytes that came before it.
void BiffStream::append(const char* data, qsizetype length)
{
    if (m_used + static_cast<std::size_t>(length) > m_buffer.size())
        flush();
    if (static_cast<std::size_t>(length) > m_buffer.size()) {
        m_file.write(data, length);
        return;
    }
    std::memcpy(m_buffer.data() + m_used, data, static_cast<std::size_t>(length));
    m_used += static_cast<std::size_t>(length);
}

void BiffStream::flush()
{
    if (m_used == 0)
        return;
    m_file.write(m_buffer.data(), static_cast<std::int64_t>(m_used));
    m_used = 0;
}

// With the 8224-byte limit, 20000 data bytes go as 8224 under `number`, then 8224 and 3552 as
// Continue records. The do-while writes one header-only record when `length` is 0.
void BiffStream::record(biff::Record number, const char* data, int length)
{
    // The first piece under the record's own number, the rest as Continue records.
    int done = 0;
    auto id = static_cast<std::uint16_t>(number);
    do {
        const int piece = std::min(length - done, biff::kMaxRecordData);
        if (m_used + biff::kRecordHeaderSize + static_cast<std::size_t>(piece) > m_buffer.size())
            flush();
        char* at = m_buffer.data() + m_used;
        qToLittleEndian(id, at);
        qToLittleEndian(static_cast<std::uint16_t>(piece), at + 2);
        std::memcpy(at + biff::kRecordHeaderSize, data + done, static_cast<std::size_t>(piece));
        m_used += biff::kRecordHeaderSize + static_cast<std::size_t>(piece);
        done += piece;
        id = static_cast<std::uint16_t>(biff::Record::Continue);
    } while (done < length);
}

// Flushing first keeps header and data contiguous in the buffer. m_used already counts the data,
// so the caller must fill it before any other call appends.
char* BiffStream::recordInPlace(biff::Record number, std::size_t length)
{
    if (m_used + biff::kRecordHeaderSize + length > m_buffer.size())
        flush();
    char* at = m_buffer.data() + m_used;
    qToLittleEndian(static_cast<std::uint16_t>(number), at);
    qToLittleEndian(static_cast<std::uint16_t>(length), at + 2);
    m_used += biff::kRecordHeaderSize + length;
    return at + biff::kRecordHeaderSize;
}

void BiffStream::raw(const QByteArray& bytes)
{
    append(bytes.constData(), bytes.size());
}

// m_file.position() is where the buffered bytes begin in the stream. A position at or past it is
// patched inside the buffer. A range spanning both is flushed first so that it lies wholly in the
// file, and the file then patches it.
void BiffStream::patch(std::int64_t position, const QByteArray& bytes)
{
    const std::int64_t buffered = m_file.position();
    if (position >= buffered) {
        std::memcpy(m_buffer.data() + (position - buffered), bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return;
    }
    if (position + bytes.size() > buffered)
        flush(); // the bytes lie partly in the file, partly in the buffer
    m_file.patch(position, bytes.constData(), bytes.size());
}

} // namespace darni::output::xls
