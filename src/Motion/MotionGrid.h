// Motion grids: a rectangle of the room cut into equal cells, each free (0) or
// blocked (-1), searched breadth-first for a route that is written into a path.
//
// Grids are numbered by their slot in a process-wide table; an empty slot is
// reused by the next MotionGrid_Create. A number outside the table or naming an
// empty slot makes every operation do nothing (and a route search fail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPath;
struct Instance;

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight);
  virtual ~CGrid() = default;

  void ClearAll();
  void ClearCell(int32_t h, int32_t v);
  void AddCell(int32_t h, int32_t v);
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void AddInstance(Instance* inst, bool precise);
  bool Path(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal);
  void Draw() const;

  // The cell (h, v): 0 free, -1 blocked; 0 outside the grid.
  int32_t Cell(int32_t h, int32_t v) const;
  int32_t HCells() const { return hcells_; }
  int32_t VCells() const { return vcells_; }

 private:
  bool Inside(int32_t h, int32_t v) const { return h >= 0 && h < hcells_ && v >= 0 && v < vcells_; }
  int32_t& At(int32_t h, int32_t v) { return cells_[static_cast<size_t>(v) + static_cast<size_t>(h) * vcells_]; }
  void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  void Columns(int32_t xa, int32_t xb, int32_t* h0, int32_t* h1) const;
  void Rows(int32_t ya, int32_t yb, int32_t* v0, int32_t* v1) const;

  int32_t left_, top_, cellwidth_, cellheight_, hcells_, vcells_;
  std::vector<int32_t> cells_;  // column-major: v + h * vcells
};

// The largest cell count a grid may have; a larger request makes no grid (-1).
constexpr int64_t kMotionGridMaxCells = int64_t{1} << 24;

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth,
                          int32_t cellheight);
void MotionGrid_Destroy(int32_t grid);
CGrid* MotionGrid_Data(int32_t grid);
void MotionGrid_ClearAll(int32_t grid);
void MotionGrid_ClearCell(int32_t grid, int32_t h, int32_t v);
void MotionGrid_ClearRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddCell(int32_t grid, int32_t h, int32_t v);
void MotionGrid_AddRectangle(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddInstance(int32_t grid, Instance* inst, bool precise);
bool MotionGrid_Path(int32_t grid, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool diagonal);
void MotionGrid_Draw(int32_t grid);
void MotionGrid_FreeAll();

// Draws a filled rectangle with one colour (0xBBGGRR) at all four corners; the
// graphics module installs it. Until then grids draw nothing.
using GridRectangleDrawer = void (*)(float x1, float y1, float x2, float y2, int32_t colour);
void MotionGrid_SetRectangleDrawer(GridRectangleDrawer drawer);
bool MotionGrid_RectangleDrawerInstalled();
