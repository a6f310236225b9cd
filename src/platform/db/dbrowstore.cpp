// Arena and row blocks of fetched results.
#include "platform/db/dbrowstore.h"

#include <cstdint>
#include <cstring>
#include <sys/mman.h>

char *TDBRowArena::newChunk(size_t bytes)
{
    if (bytes == HugeChunkSize) {
        // A mapping of twice the size holds one aligned huge page; the rest goes back.
        const size_t span = 2 * HugeChunkSize;
        void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            char *const start = static_cast<char *>(mapped);
            char *const base = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(start) + HugeChunkSize - 1)
                                                        & ~uintptr_t(HugeChunkSize - 1));
            if (base > start)
                munmap(start, size_t(base - start));
            if (base + HugeChunkSize < start + span)
                munmap(base + HugeChunkSize, size_t(start + span - (base + HugeChunkSize)));
            madvise(base, HugeChunkSize, MADV_HUGEPAGE);
            m_chunks.push_back({base, HugeChunkSize, true});
            m_reserved += HugeChunkSize;
            return base;
        }
    }
    m_chunks.push_back({new char[bytes], bytes, false});
    m_reserved += bytes;
    return m_chunks.back().Base;
}

char *TDBRowArena::Allocate(size_t bytes)
{
    bytes = (bytes + 3) & ~size_t(3);
    if (bytes > m_left) {
        // A row larger than a chunk gets a block of its own; the current chunk
        // keeps serving the rows after it.
        if (bytes > ChunkSize / 4)
            return newChunk(bytes);
        const size_t size = m_reserved >= HugeFrom ? HugeChunkSize : ChunkSize;
        m_next = newChunk(size);
        m_left = size;
    }
    char *block = m_next;
    m_next += bytes;
    m_left -= bytes;
    return block;
}

void TDBRowArena::Clear()
{
    for (const Chunk &chunk : m_chunks) {
        if (chunk.Mapped)
            munmap(chunk.Base, chunk.Size);
        else
            delete[] chunk.Base;
    }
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
