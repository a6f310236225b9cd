// Compact storage of fetched rows: each row is one block in an arena, a table of
// cell end offsets followed by the cells' bytes as the server sent them. A large
// result costs less here than in a libpq result and is never held twice.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TDBRowArena {
public:
    TDBRowArena();
    ~TDBRowArena();
    TDBRowArena(const TDBRowArena &) = delete;
    TDBRowArena &operator=(const TDBRowArena &) = delete;

    // A block of `bytes` bytes, 4-byte aligned, alive until Clear().
    char *Allocate(size_t bytes);
    void Clear();
    size_t BytesReserved() const { return m_reserved; }
    // The rows are all there: no more chunks are made ready ahead, and those made and
    // not taken go back.
    void Settle();

    static constexpr size_t ChunkSize = 256 * 1024;
    // Past this much, chunks are whole huge pages: a first touch of fresh memory costs
    // a page fault per page, and a result of a million rows would take tens of
    // thousands of them (the dearest part of reading it on a virtual machine).
    static constexpr size_t HugeFrom = 8 * 1024 * 1024;
    static constexpr size_t HugeChunkSize = 2 * 1024 * 1024;

private:
    struct Chunk {
        char *Base;
        size_t Size;
        bool Mapped;   // a mapping of its own, not from the heap
    };
    // Maps huge chunks and touches them first on a thread of its own, a few ahead of
    // the rows that will fill them: the first touch of fresh memory, not the copying
    // of the rows, is the dearest part of reading a large result (on a virtual machine
    // several milliseconds a megabyte), and the reading thread need not wait for it.
    class Ahead;
    char *newChunk(size_t bytes);
    std::vector<Chunk> m_chunks;
    std::unique_ptr<Ahead> m_ahead;
    bool m_settled = false;
    char *m_next = nullptr;
    size_t m_left = 0;
    size_t m_reserved = 0;
};

// Reading and writing the row blocks.
namespace dbrow {

constexpr uint32_t NullBit = 0x80000000u;

inline const uint32_t *header(const char *row)
{
    return reinterpret_cast<const uint32_t *>(row);
}

inline bool IsNull(const char *row, int column)
{
    return header(row)[column] & NullBit;
}

inline QByteArrayView Cell(const char *row, int columns, int column)
{
    const uint32_t *h = header(row);
    const uint32_t end = h[column] & ~NullBit;
    const uint32_t start = column == 0 ? 0 : (h[column - 1] & ~NullBit);
    return QByteArrayView(row + 4 * size_t(columns) + start, qsizetype(end - start));
}

// A row of `columns` cells; a null cell is std::nullopt.
using Values = QList<std::optional<QByteArray>>;

// Builds a row block from cell values (used for edited and scripted rows).
const char *Build(TDBRowArena &arena, const Values &values);

// The cells of a stored row as values.
Values Unpack(const char *row, int columns);

} // namespace dbrow
