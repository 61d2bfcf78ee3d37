// Motion grids: cells, rectangles, routes with and without diagonals, and the
// state a search leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Motion/MotionGrid.h"
#include "Path/Path.h"

namespace {

// Checks grids that are created, changed and searched through an integer index, with the cells
// read back through MotionGrid_Data. A cell holds 0 when free and -1 when blocked. Routes come
// back as the points of a CPath, which this helper flattens into pairs so that a whole route is
// compared at once. Grids live in shared slots that are reused after a destroy, so an index is
// good only until its grid is destroyed.
std::vector<std::pair<float, float>> Points(const CPath& p) {
  std::vector<std::pair<float, float>> out;
  for (int32_t i = 0; i < p.GetNumber(); ++i) out.emplace_back(p.GetPoint(i).x, p.GetPoint(i).y);
  return out;
}

// Any other value found after a search is a mark the search failed to clear, and it would disturb
// the next one.
bool OnlyFreeOrBlocked(const CGrid& g) {
  for (int32_t h = 0; h < g.HCells(); ++h)
    for (int32_t v = 0; v < g.VCells(); ++v)
      if (g.Cell(h, v) != 0 && g.Cell(h, v) != -1) return false;
  return true;
}

using Route = std::vector<std::pair<float, float>>;

TEST(MotionGrid, RoutesWithAndWithoutDiagonals) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> blocked;
    int32_t xs, ys, xg, yg;
    bool diagonal;
    bool found;
    // The ends are the exact coordinates asked for and the points between are cell centres: from
    // (5, 6) to (20, 21) in one cell there is nothing between. Empty when no route is expected.
    Route route;
  } cases[] = {
      {"the walk back tries left, right, up, down in that order",
       {}, 16, 16, 80, 80, false, true, {{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}}},
      {"diagonal through the centre", {}, 16, 16, 80, 80, true, true, {{16, 16}, {48, 48}, {80, 80}}},
      {"corner not cut", {{1, 0}, {0, 1}}, 16, 16, 80, 80, true, false, {}},
      {"around a wall",
       {{1, 0}, {1, 1}}, 16, 16, 80, 16, false, true, {{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}, {80, 48}, {80, 16}}},
      {"same cell", {}, 5, 6, 20, 21, false, true, {{5, 6}, {20, 21}}},
      {"goal blocked", {{2, 2}}, 16, 16, 80, 80, false, false, {}},
      {"start outside", {}, -1, 16, 80, 80, false, false, {}},
      {"goal past the right edge", {}, 16, 16, 96, 16, false, false, {}},
  };
  for (const Case& c : cases) {
    const int32_t g = MotionGrid_Create(0, 0, 3, 3, 32, 32);
    for (auto [h, v] : c.blocked) MotionGrid_AddCell(g, h, v);
    CPath path;
    path.AddPoint(1, 2, 3);  // a failed search leaves the path alone
    EXPECT_EQ(MotionGrid_Path(g, &path, c.xs, c.ys, c.xg, c.yg, c.diagonal), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(Points(path), c.route) << c.name;
      EXPECT_FALSE(path.GetClosed()) << c.name;
      EXPECT_EQ(path.GetKind(), 0) << c.name;
    } else {
      // Just the point added above is left.
      EXPECT_EQ(path.GetNumber(), 1) << c.name;
    }
    EXPECT_TRUE(OnlyFreeOrBlocked(*MotionGrid_Data(g))) << c.name;
    MotionGrid_Destroy(g);
  }
}

TEST(MotionGrid, CellsAndRectangles) {
  const int32_t g = MotionGrid_Create(10, 20, 5, 2, 10, 10);  // more columns than rows
  CGrid& grid = *MotionGrid_Data(g);
  // With 5 columns and 2 rows the last cell is (4, 1), so each of these three lies one step past
  // an edge. An index used without a check, or with its parts swapped, could land on another cell.
  MotionGrid_AddCell(g, 0, 2);
  MotionGrid_AddCell(g, 5, 0);
  MotionGrid_AddCell(g, -1, 0);
  EXPECT_TRUE(OnlyFreeOrBlocked(grid));
  for (int32_t h = 0; h < 5; ++h)
    for (int32_t v = 0; v < 2; ++v) EXPECT_EQ(grid.Cell(h, v), 0) << "cells outside the grid are ignored";
  // Less the origin (10, 20) and divided by 10, x 21 and 35 give columns 1 and 2, and y 25 and 39
  // give rows 0 and 1.
  MotionGrid_AddRectangle(g, 35, 39, 21, 25);  // corners in any order
  std::vector<std::pair<int32_t, int32_t>> blocked;
  for (int32_t h = 0; h < 5; ++h)
    for (int32_t v = 0; v < 2; ++v)
      if (grid.Cell(h, v) == -1) blocked.emplace_back(h, v);
  const std::vector<std::pair<int32_t, int32_t>> want = {{1, 0}, {1, 1}, {2, 0}, {2, 1}};
  EXPECT_EQ(blocked, want);
  MotionGrid_ClearRectangle(g, -1000, -1000, 1000, 1000);
  EXPECT_EQ(grid.Cell(1, 0), 0) << "clamped to the grid";
}

TEST(MotionGrid, SlotsAndRefusedSizes) {
  const int32_t a = MotionGrid_Create(0, 0, 2, 2, 8, 8);
  const int32_t b = MotionGrid_Create(0, 0, 2, 2, 8, 8);
  MotionGrid_Destroy(a);
  // Destroying the same index twice must do nothing the second time.
  MotionGrid_Destroy(a);
  MotionGrid_AddCell(a, 0, 0);  // harmless on an empty slot
  EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 8, 8), a) << "the empty slot is reused";
  EXPECT_NE(b, a);
  // Zero or negative counts and cell sizes are refused with -1, and so is 100000 by 100000, whose
  // 10,000,000,000 cells do not fit in 32 bits.
  struct Case {
    int32_t h, v, w, hgt;
  } refused[] = {{0, 5, 8, 8}, {5, -1, 8, 8}, {5, 5, 0, 8}, {5, 5, 8, -3}, {100000, 100000, 8, 8}};
  for (const Case& c : refused) EXPECT_EQ(MotionGrid_Create(0, 0, c.h, c.v, c.w, c.hgt), -1) << c.h << "x" << c.v;
  CPath path;
  EXPECT_FALSE(MotionGrid_Path(77, &path, 0, 0, 1, 1, false));
}

// The drawer below captures nothing, so the colours it is given have to be collected in a global,
// cleared before use.
std::vector<int32_t> g_colours;

TEST(MotionGrid, DrawsOneRectanglePerCell) {
  g_colours.clear();
  MotionGrid_SetRectangleDrawer([](float, float, float, float, int32_t colour) { g_colours.push_back(colour); });
  const int32_t g = MotionGrid_Create(0, 0, 3, 2, 8, 8);
  MotionGrid_AddCell(g, 1, 1);
  MotionGrid_Draw(g);
  ASSERT_EQ(g_colours.size(), 6u);
  // The one blocked cell is drawn in 255 and the five free ones in 0x8000, six rectangles for 3 by
  // 2 cells.
  EXPECT_EQ(std::count(g_colours.begin(), g_colours.end(), 255), 1);
  EXPECT_EQ(std::count(g_colours.begin(), g_colours.end(), 0x8000), 5);
}

}  // namespace
