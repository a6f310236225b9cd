// The row arena: rows of every size keep their cells wherever the arena put them, in
// small chunks first and in huge-page chunks once the result is large, made ready ahead
// until the result has settled.
#include "platform/db/dbrowstore.h"

#include <gtest/gtest.h>

namespace {

TEST(RowArena, RowsKeepTheirCellsAcrossSmallHugeAndOwnChunks)
{
    TDBRowArena arena;
    struct Stored {
        const char *row;
        dbrow::Values values;
    };
    std::vector<Stored> rows;
    size_t bytes = 0;
    for (int i = 0; bytes < 3 * TDBRowArena::HugeFrom; ++i) {
        // Now and then a row too large for any chunk, which gets a block of its own.
        const qsizetype wide = i % 997 == 0 ? qsizetype(TDBRowArena::ChunkSize) : i % 50;
        dbrow::Values values{QByteArray::number(i), std::nullopt, QByteArray(wide, char('a' + i % 26)), QByteArray()};
        rows.push_back({dbrow::Build(arena, values), values});
        bytes += 16 + size_t(wide) + size_t(values[0]->size());
        ASSERT_EQ(reinterpret_cast<quintptr>(rows.back().row) % 4, 0u);
    }
    // Past the threshold the arena grows by whole huge chunks.
    EXPECT_GE(arena.BytesReserved(), bytes);
    EXPECT_LT(arena.BytesReserved(), bytes + 2 * TDBRowArena::HugeChunkSize + TDBRowArena::HugeFrom / 4);
    for (const Stored &s : rows) {
        ASSERT_EQ(dbrow::Unpack(s.row, 4), s.values);
        ASSERT_TRUE(dbrow::IsNull(s.row, 1));
        ASSERT_FALSE(dbrow::IsNull(s.row, 3));
    }
    arena.Clear();
    EXPECT_EQ(arena.BytesReserved(), 0u);
    const char *again = dbrow::Build(arena, {QByteArray("x")});
    EXPECT_EQ(dbrow::Cell(again, 1, 0), QByteArrayView("x"));
}

// Chunks come ready from the arena's helper while a result arrives; once it has settled
// (the result is complete) the arena maps its own again, and no row is lost either way.
TEST(RowArena, RowsStoredBeforeAndAfterSettlingKeepTheirCells)
{
    TDBRowArena arena;
    std::vector<std::pair<const char *, int>> rows;
    size_t bytes = 0;
    const auto fillTo = [&](size_t limit) {
        for (int i = int(rows.size()); bytes < limit; ++i) {
            const QByteArray cell(100 + i % 100, char('a' + i % 26));
            rows.emplace_back(dbrow::Build(arena, {QByteArray::number(i), cell}), i);
            bytes += 8 + size_t(cell.size()) + size_t(QByteArray::number(i).size());
        }
    };
    fillTo(4 * TDBRowArena::HugeFrom);
    arena.Settle();
    fillTo(6 * TDBRowArena::HugeFrom);
    EXPECT_LT(arena.BytesReserved(), bytes + 2 * TDBRowArena::HugeChunkSize + TDBRowArena::HugeFrom / 4);
    for (const auto &[row, i] : rows) {
        ASSERT_EQ(dbrow::Cell(row, 2, 0), QByteArray::number(i));
        ASSERT_EQ(dbrow::Cell(row, 2, 1), QByteArray(100 + i % 100, char('a' + i % 26)));
    }
    arena.Clear();
    EXPECT_EQ(arena.BytesReserved(), 0u);
}

} // namespace
