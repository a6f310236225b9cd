// Arena and row blocks of fetched results.
#include "platform/db/dbrowstore.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/mman.h>
#include <thread>

namespace {

// One chunk of HugeChunkSize bytes aligned to a huge page, which it is advised to be;
// nullptr when the system gives no such mapping.
char *mapHugeChunk()
{
    constexpr size_t size = TDBRowArena::HugeChunkSize;
    // A mapping of twice the size holds one aligned huge page; the rest goes back.
    const size_t span = 2 * size;
    void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char *const start = static_cast<char *>(mapped);
    char *const base =
        reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(start) + size - 1) & ~uintptr_t(size - 1));
    if (base > start)
        munmap(start, size_t(base - start));
    if (base + size < start + span)
        munmap(base + size, size_t(start + span - (base + size)));
    madvise(base, size, MADV_HUGEPAGE);
    return base;
}

} // namespace

class TDBRowArena::Ahead {
public:
    Ahead()
        : m_thread([this] { run(); })
    {
    }
    ~Ahead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        m_thread.join();
        for (char *chunk : m_ready)
            munmap(chunk, HugeChunkSize);
    }
    Ahead(const Ahead &) = delete;
    Ahead &operator=(const Ahead &) = delete;

    // A chunk made ready, or nullptr when none is ready yet: the reading thread then maps
    // one itself rather than wait for the one under way.
    char *take()
    {
        const std::lock_guard lock(m_mutex);
        if (m_ready.empty())
            return nullptr;
        char *chunk = m_ready.front();
        m_ready.pop_front();
        m_room.notify_one();
        return chunk;
    }

private:
    static constexpr size_t Depth = 3;

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_room.wait(lock, [this] { return m_stop || m_ready.size() < Depth; });
            if (m_stop)
                return;
            lock.unlock();
            char *chunk = mapHugeChunk();
            if (chunk) {
                // One write a small page; a huge page is whole after its first.
                for (size_t at = 0; at < HugeChunkSize; at += 4096)
                    static_cast<volatile char *>(chunk)[at] = 0;
            }
            lock.lock();
            if (!chunk)
                return; // the reading thread maps its own chunks
            m_ready.push_back(chunk);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<char *> m_ready;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the rest is there
};

TDBRowArena::TDBRowArena() = default;

TDBRowArena::~TDBRowArena()
{
    Clear();
}

char *TDBRowArena::newChunk(size_t bytes)
{
    if (bytes == HugeChunkSize) {
        if (!m_ahead && !m_settled)
            m_ahead = std::make_unique<Ahead>();
        char *base = m_ahead ? m_ahead->take() : nullptr;
        if (!base)
            base = mapHugeChunk();
        if (base) {
            m_chunks.push_back({base, HugeChunkSize, true});
            m_reserved += HugeChunkSize;
            return base;
        }
    }
    m_chunks.push_back({new char[bytes], bytes, false});
    m_reserved += bytes;
    return m_chunks.back().Base;
}

void TDBRowArena::Settle()
{
    m_ahead.reset();
    m_settled = true;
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
    m_ahead.reset();
    m_settled = false;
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
