/*
 * Keeps a table of paths, loaded from a container or built at run time, and moves instances along
 * them. Each path holds its control points and, derived from them, a polyline with running
 * lengths; edits rebuild the polyline first and the lengths after it, so that a position, given as
 * a fraction of the whole length, is looked up in ready data. Table indices stay stable because a
 * deleted path leaves an empty slot. Path_StartInstance attaches a path to an instance, and each
 * call of Path_AdvanceInstance then moves the position on, applies the end action and places the
 * instance. Path_InstallLoader has to run before a PATH chunk can reach Path_Load through the
 * registered reader.
 */
#include "Path/Path.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Base/ProcessReset.h"
#include "Core/ScriptError.h"
#include "Graphics/Draw.h"
#include "Run/Chunks.h"
#include "Run/Instance.h"

namespace {

constexpr float kPi = 3.1415927f;
// Bounds the recursion in Subdivide: depth 8 yields at most 255 points per corner.
constexpr int32_t kMaxPrecision = 8;
// A record's point count is checked against the bytes that remain before any
// allocation, so a hostile count cannot ask for more than the container holds.
constexpr uint32_t kPointBytes = 12;

// A null path marks an empty slot, left by a delete or by a zero offset in the container. has_name
// tells a missing name from an empty one.
struct PathSlot {
  std::unique_ptr<CPath> path;
  std::string name;
  bool has_name = false;
};

// The module's process state.
struct PathState {
  std::vector<PathSlot> paths;
};
PathState g_pathState;

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return {static_cast<float>((static_cast<double>(a.x) + b.x) / 2.0),
          static_cast<float>((static_cast<double>(a.y) + b.y) / 2.0),
          static_cast<float>((static_cast<double>(a.speed) + b.speed) / 2.0)};
}

double Dist2(const PathPoint& a, const PathPoint& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  return dx * dx + dy * dy;
}

// The field at offset 0 is the name, which Path_Load reads itself. The points start at offset 20,
// so a record with three of them ends at 56.
bool ReadRecord(const ContainerView& view, uint32_t offset, int32_t* kind, uint32_t* closed, int32_t* precision,
                std::vector<PathPoint>* points) {
  uint32_t count = 0;
  if (!view.ReadI32(offset + 4ull, kind) || !view.ReadU32(offset + 8ull, closed) ||
      !view.ReadI32(offset + 12ull, precision) || !view.ReadU32(offset + 16ull, &count))
    return false;
  // The product is taken in 64 bits: in 32 bits a count of 357913942 would wrap to 8 bytes and
  // pass the check.
  if (!view.Contains(offset + 20ull, static_cast<uint64_t>(count) * kPointBytes)) return false;
  points->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = offset + 20ull + static_cast<uint64_t>(i) * kPointBytes;
    PathPoint& p = (*points)[i];
    if (!view.ReadF32(at, &p.x) || !view.ReadF32(at + 4, &p.y) || !view.ReadF32(at + 8, &p.speed)) return false;
  }
  return true;
}

// A slot returned here may still be empty, so callers test its path as well.
PathSlot* Slot(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_pathState.paths.size())) return nullptr;
  return &g_pathState.paths[static_cast<size_t>(index)];
}

// New paths go at the end, and emptied slots are not reused. Growth can move the PathSlot records,
// but each CPath stays where it is because the slot only owns a pointer to it.
int32_t AppendSlot() {
  const int32_t index = static_cast<int32_t>(g_pathState.paths.size());
  g_pathState.paths.emplace_back();
  PathSlot& slot = g_pathState.paths.back();
  slot.path = std::make_unique<CPath>();
  slot.name = "__newpath" + std::to_string(index);
  slot.has_name = true;
  return index;
}

bool PathReader(const ChunkContext& ctx) {
  std::string error;
  if (Path_Load(ctx.container, ctx.chunk, &error)) return true;
  LoadGame_SetError(error);
  return false;
}

}  // namespace

// ---- CPath ---------------------------------------------------------------------------

bool CPath::LoadFromRecord(const ContainerView& view, uint32_t offset) {
  // The record is read into locals first, so a failed read leaves the path as it was.
  int32_t kind = 0, precision = 0;
  uint32_t closed = 0;
  std::vector<PathPoint> points;
  if (!ReadRecord(view, offset, &kind, &closed, &precision, &points)) return false;
  // Kind and precision stand as the record gives them; the subdivision depth
  // alone is bounded, so a hostile precision cannot make the curve explode.
  kind_ = kind;
  closed_ = closed != 0;
  precision_ = precision;
  points_ = std::move(points);
  Recompute();
  return true;
}

void CPath::Assign(const CPath& other) {
  if (&other == this) return;
  kind_ = other.kind_;
  closed_ = other.closed_;
  precision_ = other.precision_;
  points_ = other.points_;
  Recompute();
}

// Kind, closed flag and precision survive, and apply to points added later.
void CPath::Clear() {
  points_.clear();
  computed_.clear();
  length_ = 0;
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  // A closed path must keep its repeated first point last, and a smooth one gains a new corner
  // before its end, so neither can simply be extended.
  if (kind_ == 0 && !closed_) {
    // An open straight path only gains a segment: extend the polyline instead
    // of recomputing it, so that a route built point by point stays linear.
    points_.push_back(PathPoint{x, y, speed});
    Push(points_.back());
    ComputeLastLength();
    return GetNumber() - 1;
  }
  InsertPoint(GetNumber(), x, y, speed);
  return GetNumber() - 1;
}

void CPath::InsertPoint(int32_t n, float x, float y, float speed) {
  // n equal to the number of points is allowed and appends; anything outside is ignored.
  if (n < 0 || n > GetNumber()) return;
  points_.insert(points_.begin() + n, PathPoint{x, y, speed});
  Recompute();
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed) {
  if (n < 0 || n >= GetNumber()) return;
  points_[static_cast<size_t>(n)] = PathPoint{x, y, speed};
  Recompute();
}

void CPath::DeletePoint(int32_t n) {
  if (n < 0 || n >= GetNumber()) return;
  points_.erase(points_.begin() + n);
  Recompute();
}

PathPoint CPath::GetPoint(int32_t n) const {
  if (n < 0 || n >= GetNumber()) return PathPoint{0, 0, 1};
  return points_[static_cast<size_t>(n)];
}

void CPath::SetKind(int32_t kind) {
  // Values other than 1 become 0 here, while a loaded record keeps its own number; Recompute
  // treats both as straight.
  kind_ = kind == 1 ? 1 : 0;
  Recompute();
}

void CPath::SetClosed(bool closed) {
  closed_ = closed;
  Recompute();
}

void CPath::SetPrecision(int32_t p) {
  precision_ = std::clamp(p, 0, kMaxPrecision);
  Recompute();
}

PathComputedPoint CPath::GetPosition(float pos) const {
  size_t segment = 0;
  return PositionFrom(pos, &segment);
}

// segment is a cursor that only moves forward. A caller that reuses it must start at 0 and pass
// rising positions, since a smaller one would be interpolated from a segment too far along.
PathComputedPoint CPath::PositionFrom(float pos, size_t* segment) const {
  PathComputedPoint out{0, 0, 100, 0};
  if (computed_.empty()) return out;
  if (computed_.size() == 1 || length_ == 0.0f || pos <= 0.0f) return computed_.front();
  if (pos >= 1.0f) return computed_.back();
  // With running lengths 0, 10 and 30, pos 0.5 gives d = 15; the search stops at the second
  // segment and t is 0.25.
  const float d = length_ * pos;
  size_t& i = *segment;
  // At least two points remain after the checks above, so the subtraction cannot wrap, and
  // stopping at this index keeps i + 1 inside the list.
  const size_t last_segment = computed_.size() - 2;
  while (i < last_segment && !(computed_[i + 1].length > d)) ++i;
  const PathComputedPoint& a = computed_[i];
  const PathComputedPoint& b = computed_[i + 1];
  // Coincident points share one length; returning early avoids dividing by zero.
  if (b.length == a.length) return a;
  const double t = (static_cast<double>(d) - a.length) / (static_cast<double>(b.length) - a.length);
  out.x = static_cast<float>(a.x + (static_cast<double>(b.x) - a.x) * t);
  out.y = static_cast<float>(a.y + (static_cast<double>(b.y) - a.y) * t);
  out.speed = static_cast<float>(a.speed + (static_cast<double>(b.speed) - a.speed) * t);
  out.length = d;
  return out;
}

void CPath::Draw(float x, float y, bool absolute) const {
  // When not absolute, x and y say where the path's first point is to appear.
  if (!absolute) {
    const PathComputedPoint start = GetPosition(0.0f);
    x -= start.x;
    y -= start.y;
  }
  // One step for about every 4 units of length: 100 units give 25 steps and 26 vertices. A path
  // too short for one step draws nothing.
  const double n = std::nearbyint(static_cast<double>(length_) * 0.25);
  if (!(n >= 1.0)) return;
  Draw_PrimitiveBegin(3, -1);
  // Vertices past the primitive's limit would be dropped: stop there, and walk
  // the segments once instead of searching from the start for every vertex.
  const double last = std::min(n, static_cast<double>(kPrimitiveVertexLimit - 1));
  size_t segment = 0;
  for (double i = 0; i <= last; ++i) {
    // Dividing by n rather than last keeps the spacing when the vertex limit cuts in, so the line
    // stops early instead of being stretched.
    const PathComputedPoint p = PositionFrom(static_cast<float>(i / n), &segment);
    Draw_Vertex(p.x + x, p.y + y);
  }
  Draw_PrimitiveEnd();
}

// The points are changed directly and recomputed once at the end; going through ChangePoint would
// rebuild the polyline for each point.
void CPath::Shift(float dx, float dy) {
  for (PathPoint& p : points_) {
    p.x += dx;
    p.y += dy;
  }
  Recompute();
}

void CPath::Reverse() {
  if (points_.size() < 2) return;
  std::reverse(points_.begin(), points_.end());
  Recompute();
}

void CPath::Append(const CPath* other) {
  if (!other || other->points_.empty()) return;
  // A copy first: appending a path to itself reads what it writes.
  const std::vector<PathPoint> extra = other->points_;
  // Both ends are kept even if they coincide; the resulting zero-length segment is handled in
  // PositionFrom.
  points_.insert(points_.end(), extra.begin(), extra.end());
  Recompute();
}

// The middle of the control points' bounding box, not their average: x values 0, 1 and 10 give 5.
// Mirror, Flip, Rotate and Rescale all use it as their fixed point.
void CPath::GetCentre(float* cx, float* cy) const {
  *cx = *cy = 0;
  if (points_.empty()) return;
  float minx = points_[0].x, maxx = minx, miny = points_[0].y, maxy = miny;
  for (const PathPoint& p : points_) {
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  *cx = static_cast<float>((static_cast<double>(minx) + maxx) / 2.0);
  *cy = static_cast<float>((static_cast<double>(miny) + maxy) / 2.0);
}

void CPath::Mirror() {
  float cx, cy;
  GetCentre(&cx, &cy);
  // Reflects about the centre: with x from 0 to 10, a point at 2 moves to 8.
  for (PathPoint& p : points_) p.x = static_cast<float>(2.0 * cx - p.x);
  Recompute();
}

void CPath::Flip() {
  float cx, cy;
  GetCentre(&cx, &cy);
  for (PathPoint& p : points_) p.y = static_cast<float>(2.0 * cy - p.y);
  Recompute();
}

// Positive angles turn anticlockwise on a y-down screen: at 90 degrees a point to the right of the
// centre ends up above it. Turning can change the bounding box, so a second call may pivot about a
// different centre.
void CPath::Rotate(float angle) {
  float cx, cy;
  GetCentre(&cx, &cy);
  const double t = static_cast<double>(angle) * kPi / 180.0, c = std::cos(t), s = std::sin(t);
  for (PathPoint& p : points_) {
    const double dx = static_cast<double>(p.x) - cx, dy = static_cast<double>(p.y) - cy;
    p.x = static_cast<float>(cx + c * dx + s * dy);
    p.y = static_cast<float>(cy + c * dy - s * dx);
  }
  Recompute();
}

void CPath::Rescale(float xscale, float yscale) {
  float cx, cy;
  GetCentre(&cx, &cy);
  for (PathPoint& p : points_) {
    p.x = static_cast<float>(cx + (static_cast<double>(p.x) - cx) * xscale);
    p.y = static_cast<float>(cy + (static_cast<double>(p.y) - cy) * yscale);
  }
  Recompute();
}

// Must follow any change to points, kind, closed flag or precision, apart from the shortcut in
// AddPoint. The lengths come last because they are summed over the finished polyline.
void CPath::Recompute() {
  if (kind_ == 1) ComputeSmooth();
  else ComputeStraight();
  ComputeLength();
}

// The length is a placeholder until ComputeLength or ComputeLastLength fills it in.
void CPath::Push(const PathPoint& p) { computed_.push_back(PathComputedPoint{p.x, p.y, p.speed, 0}); }

void CPath::ComputeStraight() {
  computed_.clear();
  for (const PathPoint& p : points_) Push(p);
  // Repeating the first point makes the closing segment count towards the length and the
  // positions.
  if (closed_ && !points_.empty()) Push(points_.front());
}

// Each corner becomes a quadratic curve from the midpoint before it to the midpoint after it, with
// the corner as control point. An open path of four points curves at points 1 and 2 and keeps its
// real ends; a closed one curves at each point.
void CPath::ComputeSmooth() {
  computed_.clear();
  const int32_t n = GetNumber();
  if (n == 0) return;
  // Wraps the index, because a closed path asks for points n and n + 1, which are points 0 and 1.
  auto at = [&](int32_t i) -> const PathPoint& { return points_[static_cast<size_t>(((i % n) + n) % n)]; };
  if (!closed_) Push(points_.front());
  const int32_t depth = std::clamp(precision_, 0, kMaxPrecision);
  const int32_t last = closed_ ? n : n - 2;
  for (int32_t i = 1; i <= last; ++i) Subdivide(depth, Mid(at(i - 1), at(i)), at(i), Mid(at(i), at(i + 1)));
  if (!closed_) {
    Push(points_.back());
  } else if (!computed_.empty()) {
    // Closes the loop on the first computed point, not the first control point, which the curve
    // need not touch. At depth 0 nothing was pushed, hence the test for an empty list.
    computed_.push_back(computed_.front());
  }
}

// Splits the curve at its midpoint m and pushes only points between the ends, first half, m,
// second half, so they come out in path order. For s (0,0), c (8,0) and e (8,8), m is (6,2).
void CPath::Subdivide(int32_t depth, const PathPoint& s, const PathPoint& c, const PathPoint& e) {
  if (depth <= 0) return;
  const PathPoint m{static_cast<float>((static_cast<double>(s.x) + 2.0 * c.x + e.x) / 4.0),
                    static_cast<float>((static_cast<double>(s.y) + 2.0 * c.y + e.y) / 4.0),
                    static_cast<float>((static_cast<double>(s.speed) + 2.0 * c.speed + e.speed) / 4.0)};
  // The distance is squared, so a half is split further only while its control point lies more
  // than 4 units from its outer end.
  if (Dist2(s, c) > 16.0) Subdivide(depth - 1, s, Mid(s, c), m);
  Push(m);
  if (Dist2(c, e) > 16.0) Subdivide(depth - 1, m, Mid(c, e), e);
}

// Needs i of at least 1 and a valid length in the entry before it, so entries are handled front to
// back.
void CPath::SegmentLength(size_t i) {
  const float dx = computed_[i].x - computed_[i - 1].x, dy = computed_[i].y - computed_[i - 1].y;
  computed_[i].length = computed_[i - 1].length + std::sqrt(dx * dx + dy * dy);
}

void CPath::ComputeLength() {
  length_ = 0;
  if (computed_.empty()) return;
  computed_[0].length = 0;
  for (size_t i = 1; i < computed_.size(); ++i) SegmentLength(i);
  length_ = computed_.size() < 2 ? 0.0f : computed_.back().length;
}

// Relies on a point having just been pushed and on the earlier lengths being valid; only the new
// last entry is worked out.
void CPath::ComputeLastLength() {
  if (computed_.size() < 2) {
    computed_[0].length = 0;
    length_ = 0;
    return;
  }
  SegmentLength(computed_.size() - 1);
  length_ = computed_.back().length;
}

// ---- The path table ----------------------------------------------------------------------

bool Path_Load(const ContainerView& view, const ChunkView& chunk, std::string* error) {
  std::vector<uint32_t> offsets;
  if (!view.ReadPointerList(chunk.offset, &offsets)) {
    *error = "PATH: the path list does not fit the container";
    return false;
  }
  // The new table is built aside and replaces the old one only once each record has been read, so
  // a failed load leaves the current paths in place.
  std::vector<PathSlot> table(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    // A zero offset leaves an empty slot, so the paths after it keep their indices.
    if (offsets[i] == 0) continue;
    PathSlot& slot = table[i];
    slot.path = std::make_unique<CPath>();
    uint32_t name_offset = 0;
    bool null_name = false;
    if (!view.ReadU32(offsets[i], &name_offset) || !view.ReadStringCopy(name_offset, &slot.name, &null_name) ||
        !slot.path->LoadFromRecord(view, offsets[i])) {
      *error = "PATH: path " + std::to_string(i) + " does not fit the container";
      return false;
    }
    slot.has_name = !null_name;
  }
  g_pathState.paths = std::move(table);
  return true;
}

// Also installed as the clear hook for paths. Pointers from Path_Data are dead after this.
void Path_Free() { g_pathState.paths.clear(); }

namespace {
void Path_ResetState() { g_pathState = PathState{}; }
}  // namespace
TDL_PROCESS_RESET(Tables, 140, Path_ResetState);
// Counts slots, empty ones included, so an index below it still needs Path_Exists.
int32_t Path_Count() { return static_cast<int32_t>(g_pathState.paths.size()); }

bool Path_Exists(int32_t index) {
  PathSlot* slot = Slot(index);
  return slot && slot->path;
}

// The pointer survives the adding of other paths, but not the deletion of this one or a new load.
CPath* Path_Data(int32_t index) {
  PathSlot* slot = Slot(index);
  return slot ? slot->path.get() : nullptr;
}

const char* Path_GetName(int32_t index) {
  PathSlot* slot = Slot(index);
  // A slot refilled by Path_Assign after a delete has no name: "" then.
  if (!slot || !slot->path) return "<undefined>";
  return slot->has_name ? slot->name.c_str() : "";
}

// The lowest index wins when names repeat, and unnamed paths cannot be found.
int32_t Path_Find(const char* name) {
  if (!name) return -1;
  const std::vector<PathSlot>& paths = g_pathState.paths;
  for (size_t i = 0; i < paths.size(); ++i)
    if (paths[i].path && paths[i].has_name && paths[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t Path_Add() { return AppendSlot(); }

bool Path_Delete(int32_t index) {
  // Only the contents go; the slot remains, so other indices hold and Path_Assign can fill it
  // again.
  if (!Path_Exists(index)) return false;
  PathSlot& slot = g_pathState.paths[static_cast<size_t>(index)];
  slot.path.reset();
  slot.name.clear();
  slot.has_name = false;
  return true;
}

int32_t Path_Duplicate(int32_t index) {
  if (!Path_Exists(index)) return -1;
  // The copy gets a generated name, not that of the source.
  const int32_t copy = AppendSlot();
  // The table may have moved: look both up again.
  g_pathState.paths[static_cast<size_t>(copy)].path->Assign(*g_pathState.paths[static_cast<size_t>(index)].path);
  return copy;
}

// The target index must be in the table but its slot may be empty, in which case a path is created
// there. Indices are checked before the self-assignment test, so a bad one fails without a report.
bool Path_Assign(int32_t target, int32_t source) {
  PathSlot* from = Slot(source);
  PathSlot* to = Slot(target);
  if (!from || !from->path || !to) return false;
  if (target == source) {
    Error_ReportRuntime("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  if (!to->path) to->path = std::make_unique<CPath>();
  to->path->Assign(*from->path);
  return true;
}

void Path_InstallLoader() {
  Chunk_RegisterReader("PATH", PathReader);
  LoadGame_SetClearHook(ResourceTable::Paths, Path_Free);
}

// ---- Following a path ------------------------------------------------------------------

void Path_StartInstance(Instance* inst, int32_t path, float speed, float scale, float orientation, bool relative,
                        int32_t endaction) {
  if (!inst) return;
  // A negative index detaches the instance and leaves its other path fields as they were.
  inst->path_index = path;
  if (path < 0) return;
  CPath* p = Path_Data(path);
  // Path_AdvanceInstance divides by the length, so a path without any is refused here.
  if (!p || p->GetLength() <= 0.0f) {
    inst->path_index = -1;
    return;
  }
  inst->path_speed = speed;
  // A negative speed travels backwards and therefore starts at the far end.
  inst->path_position = inst->path_positionprevious = speed >= 0.0f ? 0.0f : 1.0f;
  inst->path_scale = scale;
  if (scale < 0.0f) {
    inst->path_index = -1;
    return;
  }
  inst->path_orientation = orientation;
  inst->path_endaction = endaction;
  if (!relative) {
    const PathComputedPoint at = p->GetPosition(speed >= 0.0f ? 0.0f : 1.0f);
    inst->SetPosition(at.x, at.y);
  }
  // Taken after the jump above, because Path_AdvanceInstance adds its offsets from the path's
  // first point to this place.
  inst->path_xstart = inst->x;
  inst->path_ystart = inst->y;
}

bool Path_AdvanceInstance(Instance* inst) {
  if (!inst || inst->path_index < 0) return false;
  CPath* p = Path_Data(inst->path_index);
  if (!p || p->GetLength() <= 0.0f) return false;
  // A scale of 0 would divide by zero: the instance stays where it is.
  if (inst->path_scale == 0.0f) return false;
  const double theta = static_cast<double>(inst->path_orientation) * kPi / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  const float length = p->GetLength();
  const float factor = p->GetSpeed(inst->path_position);
  // The point speed is a percentage, and dividing by the scale cancels the later multiplication.
  // With path speed 4, factor 50 and scale 2 the step is 1 path unit, which moves the instance 2
  // units.
  const double step = static_cast<double>(inst->path_speed) * factor / (static_cast<double>(inst->path_scale) * 100.0);
  inst->path_position = static_cast<float>(inst->path_position + step / length);

  bool ended = false;
  if (inst->path_position >= 1.0f || inst->path_position <= 0.0f) {
    // An instance standing still at position 0 also gets here, but has not reached an end.
    ended = inst->path_speed != 0.0f;
    switch (inst->path_endaction) {
      case 0:
        if (inst->path_speed != 0.0f) {
          inst->path_position = 1.0f;
          inst->path_index = -1;
        }
        break;
      case 1:
        // Carries the overshoot into the next lap: 1.03 becomes 0.03 and -0.02 becomes 0.98.
        inst->path_position = inst->path_position < 0.0f ? inst->path_position + 1.0f : inst->path_position - 1.0f;
        break;
      case 2: {
        // Moves the origin by the turned and scaled vector from start to end, so the next lap
        // begins where this one finished.
        const PathComputedPoint end = p->GetPosition(1.0f), start = p->GetPosition(0.0f);
        const double ex = static_cast<double>(end.x) - start.x, ey = static_cast<double>(end.y) - start.y;
        const float dx = static_cast<float>((c * ex + s * ey) * inst->path_scale);
        const float dy = static_cast<float>((c * ey - s * ex) * inst->path_scale);
        if (inst->path_position < 0.0f) {
          inst->path_xstart -= dx;
          inst->path_ystart -= dy;
          inst->path_position += 1.0f;
        } else {
          inst->path_xstart += dx;
          inst->path_ystart += dy;
          inst->path_position -= 1.0f;
        }
        break;
      }
      case 3:
        // Reflects the overshoot and reverses: 1.02 becomes 0.98 with a negative speed, -0.02
        // becomes 0.02 with a positive one.
        if (inst->path_position < 0.0f) {
          inst->path_position = -inst->path_position;
          inst->path_speed = std::fabs(inst->path_speed);
        } else {
          inst->path_position = 2.0f - inst->path_position;
          inst->path_speed = -std::fabs(inst->path_speed);
        }
        break;
      default:
        inst->path_position = 1.0f;
        inst->path_index = -1;
        break;
    }
  }

  // path_index may be -1 by now, but p is still held, so the last position is applied before the
  // path lets go.
  const PathComputedPoint here = p->GetPosition(inst->path_position), origin = p->GetPosition(0.0f);
  const double dx = static_cast<double>(here.x) - origin.x, dy = static_cast<double>(here.y) - origin.y;
  // The same turn as in CPath::Rotate, about the path's first point: at 90 degrees an offset of 10
  // to the right becomes 10 upwards.
  const float tx = static_cast<float>((c * dx + s * dy) * inst->path_scale + inst->path_xstart);
  const float ty = static_cast<float>((c * dy - s * dx) * inst->path_scale + inst->path_ystart);
  // The velocity is the distance from the old place to the new, so it has to be set before x and y
  // are overwritten.
  inst->SetHSpeed(tx - inst->x);
  inst->SetVSpeed(ty - inst->y);
  if (inst->speed != 0.0f) {
    inst->speed = 0.0f;
    inst->ComputeVelocity();
  }
  if (inst->x != tx || inst->y != ty) {
    inst->x = tx;
    inst->y = ty;
  }
  // x and y were written directly rather than through SetPosition, so the bounding box is marked
  // out of date here.
  inst->bbox_dirty = 1;
  return ended;
}
