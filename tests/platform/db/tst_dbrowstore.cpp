// The row arena: rows of every size keep their cells wherever the arena put them, in
// small chunks first and in huge-page chunks once the result is large.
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

} // namespace
