// Arena and row blocks of fetched results.
#include "platform/db/dbrowstore.h"

#include <cstring>

char *TDBRowArena::Allocate(size_t bytes)
{
    bytes = (bytes + 3) & ~size_t(3);
    if (bytes > m_left) {
        // A row larger than a chunk gets a block of its own; the current chunk
        // keeps serving the rows after it.
        if (bytes > ChunkSize / 4) {
            m_chunks.emplace_back(new char[bytes]);
            m_reserved += bytes;
            return m_chunks.back().get();
        }
        m_chunks.emplace_back(new char[ChunkSize]);
        m_reserved += ChunkSize;
        m_next = m_chunks.back().get();
        m_left = ChunkSize;
    }
    char *block = m_next;
    m_next += bytes;
    m_left -= bytes;
    return block;
}

void TDBRowArena::Clear()
{
    m_chunks.clear();
    m_next = nullptr;
    m_left = 0;
    m_reserved = 0;
}

namespace dbrow {

const char *Build(TDBRowArena &arena, const Values &values)
{
    const int columns = int(values.size());
    size_t data = 0;
    for (const auto &v : values)
        if (v)
            data += size_t(v->size());
    char *row = arena.Allocate(4 * size_t(columns) + data);
    auto *h = reinterpret_cast<uint32_t *>(row);
    char *cells = row + 4 * size_t(columns);
    uint32_t offset = 0;
    for (int c = 0; c < columns; ++c) {
        const auto &v = values[c];
        if (!v) {
            h[c] = offset | NullBit;
            continue;
        }
        if (!v->isEmpty())
            std::memcpy(cells + offset, v->constData(), size_t(v->size()));
        offset += uint32_t(v->size());
        h[c] = offset;
    }
    return row;
}

Values Unpack(const char *row, int columns)
{
    Values out;
    out.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        if (IsNull(row, c))
            out.append(std::nullopt);
        else
            out.append(Cell(row, columns, c).toByteArray());
    }
    return out;
}

} // namespace dbrow
