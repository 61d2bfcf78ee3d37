/*
 * Keeps the table of grids and finds routes across them. The MotionGrid functions turn a number
 * into a CGrid and forward to it; an unusable number ends there. During a search the cells double
 * as the distance map, with positive numbers counting steps from the start, and these are wiped
 * before the search returns. All grids share one queue, so two searches must not overlap. The
 * module's state object and its reset hooks are defined here as well.
 */
#include "Motion/MotionGrid.h"

#include <algorithm>
#include <memory>

#include "Base/ProcessReset.h"
#include "Motion/MotionState.h"
#include "Path/Path.h"
#include "Run/Instance.h"

namespace {

constexpr int32_t kBlocked = -1;
// In the drawer's 0xBBGGRR order this is full red, and the free colour below is a mid green.
constexpr int32_t kColourBlocked = 255;
constexpr int32_t kColourFree = 0x8000;
constexpr float kPathSpeed = 100.0f;

MotionModuleState::Grids& Grids() { return Motion_State().grids; }

// Only the indices are reset; the buffer stays allocated for the next search.
void QueueClear() { Grids().head = Grids().size = 0; }

void QueuePush(int32_t cell) {
  if (Grids().size == Grids().queue.size()) {
    // The capacity starts at 4096 and doubles, staying a power of two, because the `& (size - 1)`
    // wrapping works for no other sizes.
    std::vector<int32_t> grown(Grids().queue.empty() ? 4096 : Grids().queue.size() * 2);
    // Copies in queue order so the oldest entry lands at index 0. With capacity 4096 and head
    // 4000, entry 100 comes from 4100 & 4095 = 4.
    for (size_t i = 0; i < Grids().size; ++i) grown[i] = Grids().queue[(Grids().head + i) & (Grids().queue.size() - 1)];
    Grids().queue.swap(grown);
    Grids().head = 0;
  }
  Grids().queue[(Grids().head + Grids().size) & (Grids().queue.size() - 1)] = cell;
  ++Grids().size;
}

int32_t QueuePop() {
  // Cell indices are never negative, so -1 can serve as the end mark for the search loop.
  if (Grids().size == 0) return -1;
  const int32_t cell = Grids().queue[Grids().head];
  Grids().head = (Grids().head + 1) & (Grids().queue.size() - 1);
  --Grids().size;
  return cell;
}

// Null stands for both a number outside the table and a slot whose grid was destroyed.
CGrid* Grid(int32_t n) {
  if (n < 0 || n >= static_cast<int32_t>(Grids().grids.size())) return nullptr;
  return Grids().grids[static_cast<size_t>(n)].get();
}

// Integer division truncating toward zero, in 64 bits so that no corner can overflow.
int32_t CellOf(int64_t p, int64_t origin, int32_t size) {
  if (size == 0) return 0;
  // A position less than one cell before the origin also yields 0: origin 100, size 16 and p = 90
  // give -10 / 16 = 0. Path therefore checks its bounds in pixels before converting.
  const int64_t q = (p - origin) / size;
  // Two far-apart 32-bit positions with a small cell size can give a quotient beyond 32 bits, so
  // it is clamped before narrowing.
  return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace

// The sizes are not checked here; MotionGrid_Create refuses bad ones beforehand. The cell count is
// multiplied as size_t, and all cells start free.
CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight)
    : left_(left), top_(top), cellwidth_(cellwidth), cellheight_(cellheight), hcells_(hcells), vcells_(vcells),
      cells_(static_cast<size_t>(hcells) * static_cast<size_t>(vcells), 0) {}

void CGrid::ClearAll() { std::fill(cells_.begin(), cells_.end(), 0); }

void CGrid::ClearCell(int32_t h, int32_t v) {
  if (Inside(h, v)) At(h, v) = 0;
}

// Cells outside the grid are ignored, as in ClearCell.
void CGrid::AddCell(int32_t h, int32_t v) {
  if (Inside(h, v)) At(h, v) = kBlocked;
}

int32_t CGrid::Cell(int32_t h, int32_t v) const {
  return Inside(h, v) ? cells_[static_cast<size_t>(v) + static_cast<size_t>(h) * vcells_] : 0;
}

// Accepts the two x values in either order and clips the inclusive column range to the grid. With
// left 0, width 32 and four columns, 70 and 10 give columns 0 to 2. A span wholly beyond the grid
// ends up with h0 > h1, so the callers' loops do nothing.
void CGrid::Columns(int32_t xa, int32_t xb, int32_t* h0, int32_t* h1) const {
  *h0 = std::max(0, CellOf(std::min(xa, xb), left_, cellwidth_));
  *h1 = std::min(hcells_ - 1, CellOf(std::max(xa, xb), left_, cellwidth_));
}

void CGrid::Rows(int32_t ya, int32_t yb, int32_t* v0, int32_t* v1) const {
  *v0 = std::max(0, CellOf(std::min(ya, yb), top_, cellheight_));
  *v1 = std::min(vcells_ - 1, CellOf(std::max(ya, yb), top_, cellheight_));
}

// At does no bounds check; the ranges from Columns and Rows are what keep the indices valid.
void CGrid::FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  int32_t h0, h1, v0, v1;
  Columns(x1, x2, &h0, &h1);
  Rows(y1, y2, &v0, &v1);
  for (int32_t h = h0; h <= h1; ++h)
    for (int32_t v = v0; v <= v1; ++v) At(h, v) = value;
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, 0); }
void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, kBlocked); }

void CGrid::AddInstance(Instance* inst, bool precise) {
  if (!inst) return;
  // The box has to be brought up to date before its edges are read below.
  inst->ComputeBBox();
  int32_t h0, h1, v0, v1;
  Columns(inst->bbox_left, inst->bbox_right, &h0, &h1);
  Rows(inst->bbox_top, inst->bbox_bottom, &v0, &v1);
  for (int32_t h = h0; h <= h1; ++h) {
    for (int32_t v = v0; v <= v1; ++v) {
      // Without precise, every cell the bounding box touches is blocked; with it, a cell must also
      // pass the collision test against the instance.
      if (!precise) {
        At(h, v) = kBlocked;
        continue;
      }
      // A cell already blocked cannot change, so the collision test is spared.
      if (At(h, v) == kBlocked) continue;
      const float x1 = static_cast<float>(static_cast<int64_t>(left_) + static_cast<int64_t>(h) * cellwidth_);
      const float y1 = static_cast<float>(static_cast<int64_t>(top_) + static_cast<int64_t>(v) * cellheight_);
      // The far edges are inclusive, hence the -1: a 32-wide cell at 0 covers 0 to 31 and does not
      // touch its neighbour's first pixel.
      if (inst->CollideRectangle(x1, y1, x1 + cellwidth_ - 1, y1 + cellheight_ - 1, true)) At(h, v) = kBlocked;
    }
  }
}

// Floods outwards from the start, numbering cells by distance, then walks back from the goal along
// falling numbers. The path is rewritten only when a route is found; on failure it keeps its old
// contents.
bool CGrid::Path(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal) {
  if (!path) return false;
  QueueClear();
  // The far edges are computed in 64 bits and are exclusive: a point exactly on `right` is
  // outside.
  const int64_t right = static_cast<int64_t>(left_) + static_cast<int64_t>(cellwidth_) * hcells_;
  const int64_t bottom = static_cast<int64_t>(top_) + static_cast<int64_t>(cellheight_) * vcells_;
  auto inside = [&](int32_t x, int32_t y) { return x >= left_ && x < right && y >= top_ && y < bottom; };
  if (!inside(xstart, ystart) || !inside(xgoal, ygoal)) return false;
  const int32_t sh = CellOf(xstart, left_, cellwidth_), sv = CellOf(ystart, top_, cellheight_);
  const int32_t gh = CellOf(xgoal, left_, cellwidth_), gv = CellOf(ygoal, top_, cellheight_);
  // These early returns come before any cell is numbered, so they need no clean-up.
  if (At(sh, sv) == kBlocked || At(gh, gv) == kBlocked) return false;

  auto index = [&](int32_t h, int32_t v) { return v + h * vcells_; };
  auto zero = [&](int32_t h, int32_t v) { return Inside(h, v) && At(h, v) == 0; };
  // The start counts as 1, since 0 means free and not yet reached.
  At(sh, sv) = 1;
  QueuePush(index(sh, sv));
  bool found = false;
  for (int32_t cell; (cell = QueuePop()) >= 0;) {
    // Undoes index(): cells are stored column by column, so the quotient is the column and the
    // remainder the row.
    const int32_t h = cell / vcells_, v = cell % vcells_;
    if (h == gh && v == gv) {
      found = true;
      break;
    }
    const int32_t d = At(h, v);
    // All eight neighbours are read before reach writes to any of them. Once a straight neighbour
    // is numbered it no longer reads as zero, and the diagonal conditions below would fail.
    const bool l = zero(h - 1, v), r = zero(h + 1, v), u = zero(h, v - 1), dn = zero(h, v + 1);
    const bool ld = zero(h - 1, v + 1), lu = zero(h - 1, v - 1), rd = zero(h + 1, v + 1), ru = zero(h + 1, v - 1);
    auto reach = [&](bool was_zero, int32_t nh, int32_t nv) {
      if (!was_zero) return;
      // Numbering a cell as it is queued also marks it as visited, so a cell enters the queue at
      // most once.
      At(nh, nv) = d + 1;
      QueuePush(index(nh, nv));
    };
    reach(l, h - 1, v);
    reach(r, h + 1, v);
    reach(u, h, v - 1);
    reach(dn, h, v + 1);
    if (diagonal) {
      // A diagonal step needs both adjoining straight cells to be free and unreached as well, so
      // the flood does not slip past the corner of a blocked cell.
      reach(ld && dn && l, h - 1, v + 1);
      reach(lu && u && l, h - 1, v - 1);
      reach(rd && dn && r, h + 1, v + 1);
      reach(ru && u && r, h + 1, v - 1);
    }
  }

  if (found) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    // The route is collected from goal to start and reversed at the end. Its two ends are the
    // exact positions asked for, not cell centres.
    path->AddPoint(static_cast<float>(xgoal), static_cast<float>(ygoal), kPathSpeed);
    int32_t h = gh, v = gv;
    static const int32_t kStraight[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static const int32_t kDiagonal[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    // Each move goes to a neighbour numbered one lower. c is at least 2 here, so c - 1 can match
    // neither a free nor a blocked cell. Straight neighbours are tried first; diagonals only when
    // none of those fits.
    while (!(h == sh && v == sv)) {
      const int32_t c = At(h, v);
      bool moved = false;
      for (int pass = 0; pass < (diagonal ? 2 : 1) && !moved; ++pass) {
        const auto& steps = pass == 0 ? kStraight : kDiagonal;
        for (const auto& s : steps) {
          if (Inside(h + s[0], v + s[1]) && At(h + s[0], v + s[1]) == c - 1) {
            h += s[0];
            v += s[1];
            moved = true;
            break;
          }
        }
      }
      if (!moved) break;  // cannot happen on a consistent search; never loop forever
      if (h == sh && v == sv) break;
      // The centre of the cell: with left 0 and width 32, column 2 gives 64 + 16 = 80.
      const int64_t cx = static_cast<int64_t>(left_) + static_cast<int64_t>(h) * cellwidth_ + cellwidth_ / 2;
      const int64_t cy = static_cast<int64_t>(top_) + static_cast<int64_t>(v) * cellheight_ + cellheight_ / 2;
      path->AddPoint(static_cast<float>(cx), static_cast<float>(cy), kPathSpeed);
    }
    path->AddPoint(static_cast<float>(xstart), static_cast<float>(ystart), kPathSpeed);
    path->Reverse();
  }
  // Runs after failed searches too. Leftover numbers would look like occupied cells to the next
  // search; blocked cells are negative and stay.
  for (int32_t& c : cells_)
    if (c > 0) c = 0;
  return found;
}

void CGrid::Draw() const {
  if (!Grids().drawer) return;
  for (int32_t h = 0; h < hcells_; ++h) {
    for (int32_t v = 0; v < vcells_; ++v) {
      const float x1 = static_cast<float>(static_cast<int64_t>(left_) + static_cast<int64_t>(h) * cellwidth_);
      const float y1 = static_cast<float>(static_cast<int64_t>(top_) + static_cast<int64_t>(v) * cellheight_);
      Grids().drawer(x1, y1, x1 + cellwidth_, y1 + cellheight_, Cell(h, v) == kBlocked ? kColourBlocked : kColourFree);
    }
  }
}

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth,
                          int32_t cellheight) {
  // A count or cell size that is not positive, or too many cells, makes no
  // grid instead of a division by zero or a wild allocation.
  if (hcells <= 0 || vcells <= 0 || cellwidth <= 0 || cellheight <= 0 ||
      static_cast<int64_t>(hcells) * vcells > kMotionGridMaxCells)
    return -1;
  auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellwidth, cellheight);
  // The first emptied slot is reused, so the numbers of the other grids do not change.
  for (size_t i = 0; i < Grids().grids.size(); ++i) {
    if (!Grids().grids[i]) {
      Grids().grids[i] = std::move(grid);
      return static_cast<int32_t>(i);
    }
  }
  Grids().grids.push_back(std::move(grid));
  return static_cast<int32_t>(Grids().grids.size() - 1);
}

void MotionGrid_Destroy(int32_t grid) {
  // The slot is emptied, not erased, because erasing would shift the numbers of all later grids.
  if (Grid(grid)) Grids().grids[static_cast<size_t>(grid)].reset();
}

// The table keeps ownership; the pointer is valid until the grid is destroyed or the table is
// cleared.
CGrid* MotionGrid_Data(int32_t grid) { return Grid(grid); }

void MotionGrid_ClearAll(int32_t grid) {
  if (CGrid* g = Grid(grid)) g->ClearAll();
}
void MotionGrid_ClearCell(int32_t grid, int32_t h, int32_t v) {
  if (CGrid* g = Grid(grid)) g->ClearCell(h, v);
}
void MotionGrid_ClearRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* g = Grid(grid)) g->ClearRectangle(x1, y1, x2, y2);
}
void MotionGrid_AddCell(int32_t grid, int32_t h, int32_t v) {
  if (CGrid* g = Grid(grid)) g->AddCell(h, v);
}
void MotionGrid_AddRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* g = Grid(grid)) g->AddRectangle(x1, y1, x2, y2);
}
void MotionGrid_AddInstance(int32_t grid, Instance* inst, bool precise) {
  if (CGrid* g = Grid(grid)) g->AddInstance(inst, precise);
}
bool MotionGrid_Path(int32_t grid, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool diagonal) {
  CGrid* g = Grid(grid);
  return g && g->Path(path, xstart, ystart, xgoal, ygoal, diagonal);
}
void MotionGrid_Draw(int32_t grid) {
  if (CGrid* g = Grid(grid)) g->Draw();
}

// The grids go; the search queue keeps its capacity.
void MotionGrid_FreeAll() {
  // The slots themselves go too, so numbering starts again at 0.
  Grids().grids.clear();
  QueueClear();
}

// Built on the first call, so it can be used during static initialisation in any order.
MotionModuleState& Motion_State() {
  static MotionModuleState state;
  return state;
}

namespace {

// The potential-field settings and the grid drawer, with the world.
void Motion_ResetWorld() {
  MotionCommands_Reset();
  MotionGrid_SetRectangleDrawer(nullptr);
}

}  // namespace

// Two separate hooks: the grids are freed with the tables, while the settings and the drawer go
// back with the world.
TDL_PROCESS_RESET(Tables, 170, MotionGrid_FreeAll);
TDL_PROCESS_RESET(World, 80, Motion_ResetWorld);

// Null removes the drawer. The world reset does this, so drawing needs a new installation
// afterwards.
void MotionGrid_SetRectangleDrawer(GridRectangleDrawer drawer) { Grids().drawer = drawer; }
bool MotionGrid_RectangleDrawerInstalled() { return Grids().drawer != nullptr; }
