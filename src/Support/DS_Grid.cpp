// Grids: columns of cells, with region, disk and grid-region operations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "Base/Random.h"
#include "Platform/MemoryManager.h"
#include "Support/DataStructures.h"

namespace {

// The rectangle of cells, clipped to the grid (empty when first > last).
struct Span {
  // Both ends are inclusive.
  int32_t x0, x1, y0, y1;
};

// The corners may come in either order. With width 10, columns 12 and -3 give 0 to 9, while 12 and
// 15 give 12 to 9, which is empty.
Span Rectangle(int32_t width, int32_t height, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return {std::max(0, std::min(x1, x2)), std::min(width - 1, std::max(x1, x2)), std::max(0, std::min(y1, y2)),
          std::min(height - 1, std::max(y1, y2))};
}

// Whole-number bounds of a disk's box, kept inside int32 for any real.
int32_t ClampIndex(double d, int32_t low, int32_t high) {
  if (!(d >= low)) return low;  // NaN too
  if (d > high) return high;
  return static_cast<int32_t>(d);
}

// The first index may reach one past the grid and the last may fall to -1, so a disk wholly
// outside gives an empty span. With width 10, centre 20 and radius 2, the columns are 10 to 9.
Span DiskBox(int32_t width, int32_t height, double xm, double ym, double r) {
  return {ClampIndex(std::floor(xm - r), 0, width), ClampIndex(std::ceil(xm + r), -1, width - 1),
          ClampIndex(std::floor(ym - r), 0, height), ClampIndex(std::ceil(ym + r), -1, height - 1)};
}

// Compares squared distances, with cells exactly on the edge included. Around a cell, radius 1
// takes five cells; radius 1.5 also takes the diagonals, as 2 is below 2.25.
bool InDisk(int32_t x, int32_t y, double xm, double ym, double r) {
  double dx = x - xm, dy = y - ym;
  return r * r >= dx * dx + dy * dy;
}

template <typename F>
void ForRegion(const Span& s, F f) {
  for (int32_t x = s.x0; x <= s.x1; ++x)
    for (int32_t y = s.y0; y <= s.y1; ++y) f(x, y);
}

template <typename F>
void ForDisk(int32_t width, int32_t height, double xm, double ym, double r, F f) {
  Span s = DiskBox(width, height, xm, ym, r);
  ForRegion(s, [&](int32_t x, int32_t y) {
    if (InDisk(x, y, xm, ym, r)) f(x, y);
  });
}

// Statistics over the plain reals of a set of cells.
struct Stats {
  double sum = 0;
  // A set without reals reports these two starting values as its maximum and minimum, and 0 as its
  // sum and mean.
  double max = -100000000.0;
  double min = 100000000.0;
  int64_t reals = 0;
  void Take(const GameValue* v) {
    if (v->kind != VALUE_REAL) return;
    sum += v->real;
    max = std::max(max, v->real);
    min = std::min(min, v->real);
    ++reals;
  }
  double Mean() const { return reals ? sum / static_cast<double>(reals) : 0.0; }
};

}  // namespace

// Adding joins two strings or sums two reals; with mixed kinds the value replaces the cell, so
// adding 5 to "ab" leaves 5. Multiplying changes only a real by a real. An op other than these and
// set does nothing.
void DS_ApplyOp(int32_t op, GameValue* cell, const GameValue* value) {
  if (op == eDSOp_Add && cell->kind == VALUE_REAL && value->kind == VALUE_REAL) {
    cell->real += value->real;
    return;
  }
  if (op == eDSOp_Add && cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
    // Joined in a growable text: no fixed buffer to cut it.
    std::string joined = std::string(cell->Text()) + value->Text();
    Value_SetString(cell, joined.c_str());
    return;
  }
  if (op == eDSOp_Multiply) {
    if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) cell->real *= value->real;
    return;
  }
  if (op == eDSOp_Set || op == eDSOp_Add) DS_CopyValue(cell, value);
}

CDS_Grid::CDS_Grid(int32_t w, int32_t h) { Reshape(std::max(w, 0), std::max(h, 0)); }

// Walks the whole column table rather than `width`, because storage can be wider than the grid
// after Assign from a narrower one.
CDS_Grid::~CDS_Grid() {
  for (size_t x = 0; x < columns.size(); ++x) ReleaseColumn(x);
}

void CDS_Grid::ReleaseColumn(size_t x) {
  for (GameValue& v : columns[x]) Value_Free(&v);
  // Swapping with an empty vector gives the memory back, which clear() need not do, and leaves the
  // column at size 0 so that Reshape fills it with new cells.
  std::vector<GameValue>().swap(columns[x]);
}

// The column table reaches w columns and every column 0 .. w - 1 at least h
// cells; nothing shrinks.
void CDS_Grid::Reshape(int32_t w, int32_t h) {
  try {
    if (columns.size() < static_cast<size_t>(w)) columns.resize(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x)
      if (columns[static_cast<size_t>(x)].size() < static_cast<size_t>(h))
        columns[static_cast<size_t>(x)].resize(static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    MemoryManager::OutOfMemory();  // a grid larger than memory ends the game, as any growth would
  }
  // Set only after the storage has grown, so every cell inside width and height exists. Storage
  // may be larger, so loops over the grid must use these two and not the vector sizes.
  width = w;
  height = h;
}

void CDS_Grid::Fill(const GameValue* v) {
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) DS_CopyValue(Cell(x, y), v);
}

void CDS_Grid::ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GameValue* v) {
  ForRegion(Rectangle(width, height, x1, y1, x2, y2), [&](int32_t x, int32_t y) { DS_ApplyOp(op, Cell(x, y), v); });
}

void CDS_Grid::ApplyDisk(int32_t op, double xm, double ym, double r, const GameValue* v) {
  ForDisk(width, height, xm, ym, r, [&](int32_t x, int32_t y) { DS_ApplyOp(op, Cell(x, y), v); });
}

void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t xpos, int32_t ypos) {
  Span s = Rectangle(source->width, source->height, x1, y1, x2, y2);
  if (s.x0 > s.x1 || s.y0 > s.y1) return;
  // The offset is taken from the clipped corner, so the first cell that exists in the source lands
  // on xpos, ypos. With x1 = -2 and xpos = 5, column 0 goes to column 5. The sums are 64-bit, so
  // extreme positions cannot overflow.
  int64_t dx = int64_t{xpos} - s.x0, dy = int64_t{ypos} - s.y0;
  // Within one grid, walk away from the destination so each source cell is
  // read before it is overwritten.
  bool x_down = xpos > s.x0, y_down = ypos > s.y0;
  // Moving columns 0 to 2 to position 1 visits 2, 1, 0, so column 1 is read before column 0 is
  // written over it. The row direction matters only when the columns do not shift.
  for (int32_t i = 0; i <= s.x1 - s.x0; ++i) {
    int32_t x = x_down ? s.x1 - i : s.x0 + i;
    int64_t tx = x + dx;
    // Cells that land off the destination are skipped one by one, as others of the region may
    // still land inside.
    if (tx < 0 || tx >= width) continue;
    for (int32_t j = 0; j <= s.y1 - s.y0; ++j) {
      int32_t y = y_down ? s.y1 - j : s.y0 + j;
      int64_t ty = y + dy;
      if (ty < 0 || ty >= height) continue;
      GameValue* to = Cell(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
      const GameValue* from = source->Cell(x, y);
      // Setting a cell to itself changes nothing; adding or multiplying still has to run, so a
      // real 3 added to itself becomes 6.
      if (to == from && op == eDSOp_Set) continue;
      GameValue copy{};
      DS_CopyValue(&copy, from);  // the source cell may be the destination
      DS_ApplyOp(op, to, &copy);
      Value_Free(&copy);
    }
  }
}

// Each use makes one const method; `field` is an expression read from the local `st` once the
// cells have been taken.
#define DS_REGION_STAT(name, field)                                                        \
  double CDS_Grid::name(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {           \
    Stats st;                                                                             \
    ForRegion(Rectangle(width, height, x1, y1, x2, y2),                                   \
              [&](int32_t x, int32_t y) { st.Take(Cell(x, y)); });                        \
    return field;                                                                         \
  }
DS_REGION_STAT(RegionSum, st.sum)
DS_REGION_STAT(RegionMax, st.max)
DS_REGION_STAT(RegionMin, st.min)
DS_REGION_STAT(RegionMean, st.Mean())
#undef DS_REGION_STAT

#define DS_DISK_STAT(name, field)                                                          \
  double CDS_Grid::name(double xm, double ym, double r) const {                           \
    Stats st;                                                                             \
    ForDisk(width, height, xm, ym, r, [&](int32_t x, int32_t y) { st.Take(Cell(x, y)); }); \
    return field;                                                                         \
  }
DS_DISK_STAT(DiskSum, st.sum)
DS_DISK_STAT(DiskMax, st.max)
DS_DISK_STAT(DiskMin, st.min)
DS_DISK_STAT(DiskMean, st.Mean())
#undef DS_DISK_STAT

bool CDS_Grid::RegionFind(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GameValue* v, int32_t* fx,
                          int32_t* fy) const {
  // Searches column by column, so the match with the lowest x wins, then the lowest y. A miss
  // writes 0, 0, which is also a real position: only the return value tells them apart.
  Span s = Rectangle(width, height, x1, y1, x2, y2);
  for (int32_t x = s.x0; x <= s.x1; ++x)
    for (int32_t y = s.y0; y <= s.y1; ++y)
      if (DS_CompareValues(Cell(x, y), v) == 0) {
        *fx = x;
        *fy = y;
        return true;
      }
  *fx = *fy = 0;
  return false;
}

bool CDS_Grid::DiskFind(double xm, double ym, double r, const GameValue* v, int32_t* fx, int32_t* fy) const {
  // Loops by itself instead of through ForDisk so that it can stop at the first match. The disk
  // test comes first, so corner cells of the box are not compared.
  Span s = DiskBox(width, height, xm, ym, r);
  for (int32_t x = s.x0; x <= s.x1; ++x)
    for (int32_t y = s.y0; y <= s.y1; ++y)
      if (InDisk(x, y, xm, ym, r) && DS_CompareValues(Cell(x, y), v) == 0) {
        *fx = x;
        *fy = y;
        return true;
      }
  *fx = *fy = 0;
  return false;
}

void CDS_Grid::Resize(int32_t w, int32_t h) {
  // Columns cut off by a smaller width come back as real 0; rows cut off by a
  // smaller height keep their cells in storage and come back as they were.
  for (int32_t x = w; x < width; ++x) ReleaseColumn(static_cast<size_t>(x));
  // Must follow the release loop, which needs the old `width`. Going from 5 columns to 3 frees
  // columns 3 and 4; Reshape itself frees nothing.
  Reshape(w, h);
}

void CDS_Grid::Assign(const CDS_Grid* source) {
  // Copying a grid onto itself or from null leaves it unchanged.
  if (!source || source == this) return;
  Reshape(source->width, source->height);
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) DS_CopyValue(Cell(x, y), source->Cell(x, y));
}

void CDS_Grid::Shuffle() {
  // Eight swaps for each cell: a 10 by 10 grid makes 800. With no cells there are none, so
  // Random_Int is not asked for a range of 0.
  int64_t swaps = int64_t{8} * width * height;
  for (int64_t i = 0; i < swaps; ++i) {
    // The order of these four draws decides which cells are swapped for a given random sequence;
    // reordering them changes the result.
    uint32_t xa = Random_Int(width);
    uint32_t xb = Random_Int(width);
    uint32_t ya = Random_Int(height);
    uint32_t yb = Random_Int(height);
    std::swap(*Cell(static_cast<int32_t>(xa), static_cast<int32_t>(ya)),
              *Cell(static_cast<int32_t>(xb), static_cast<int32_t>(yb)));
  }
}

namespace {

int32_t Sign(double d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

// The result is negative when `a` goes first; `d` is 1 for ascending and -1 for descending, and
// flips every answer.
int32_t GridSortCompare(const GameValue* a, const GameValue* b, int32_t d) {
  if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) return Sign(a->real - b->real) * d;
  if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
    if (!a->str || !b->str) return -d;
    int c = std::strcmp(a->str, b->str);
    return (c < 0 ? -1 : (c > 0 ? 1 : 0)) * d;
  }
  // Mixed kinds: ascending puts strings before reals, descending puts reals first.
  return a->kind == VALUE_REAL ? d : -d;
}

}  // namespace

void CDS_Grid::Sort(int32_t column, bool ascending) {
  if (column < 0 || column >= width || height <= 1) return;
  int32_t d = ascending ? 1 : -1;
  const std::vector<GameValue>& keys = columns[static_cast<size_t>(column)];
  // A bottom-up merge sort of the row numbers: every step stays inside its
  // runs whatever the compare answers (it is not a consistent order for
  // strings without text).
  std::vector<int32_t> order(static_cast<size_t>(height)), scratch(order.size());
  for (int32_t i = 0; i < height; ++i) order[static_cast<size_t>(i)] = i;
  // Keys 3, 1, 2 ascending: runs of 1 give the row order 1, 0, 2, then runs of 2 give 1, 2, 0,
  // which reads 1, 2, 3.
  for (size_t run = 1; run < order.size(); run *= 2) {
    for (size_t lo = 0; lo < order.size(); lo += 2 * run) {
      // Both ends are cut to the row count, so a short last run, or one without a partner, is
      // still copied to scratch in full.
      size_t mid = std::min(lo + run, order.size()), hi = std::min(lo + 2 * run, order.size());
      size_t i = lo, j = mid, k = lo;
      // The right run is taken only when it compares strictly lower, so rows with equal keys keep
      // their order in both directions.
      while (i < mid && j < hi)
        scratch[k++] = GridSortCompare(&keys[static_cast<size_t>(order[j])], &keys[static_cast<size_t>(order[i])], d) < 0
                           ? order[j++]
                           : order[i++];
      while (i < mid) scratch[k++] = order[i++];
      while (j < hi) scratch[k++] = order[j++];
    }
    order.swap(scratch);
  }
  // Whole rows move, cells as they are.
  std::vector<GameValue> moved(static_cast<size_t>(height));
  // The key column is reordered here as well, which is why this waits until `order` is final.
  for (int32_t x = 0; x < width; ++x) {
    std::vector<GameValue>& cells = columns[static_cast<size_t>(x)];
    // `order` names each old row once, so each cell ends up in just one place and needs no
    // DS_CopyValue or Value_Free.
    for (int32_t y = 0; y < height; ++y) moved[static_cast<size_t>(y)] = cells[static_cast<size_t>(order[static_cast<size_t>(y)])];
    // Only the first `height` cells are written back; rows kept in storage below them stay where
    // they are.
    std::copy(moved.begin(), moved.end(), cells.begin());
  }
}
