// The characters of the current transfer phase.
#include "receivebuffer.h"

#include <cstring>

namespace darni::link {

ReceiveBuffer::ReceiveBuffer() = default;

bool ReceiveBuffer::append(const char* chars, std::size_t n)
{
    if (n > kCapacity - m_count)
        return false;
    // Allocated when the first characters come, and left unfilled: a program that never receives
    // costs nothing, and one that does only the pages it writes.
    if (!m_chars)
        m_chars = std::make_unique_for_overwrite<char[]>(kCapacity);
    std::memcpy(m_chars.get() + m_count, chars, n);
    m_count += n;
    return true;
}

std::ptrdiff_t ReceiveBuffer::find(char c) const
{
    if (m_count == 0)
        return -1;
    const void* at = std::memchr(m_chars.get(), c, m_count);
    return at ? static_cast<const char*>(at) - m_chars.get() : -1;
}

} // namespace darni::link
