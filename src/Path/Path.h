// Paths: control points {x, y, speed} joined by straight lines or a smooth
// curve, open or closed, with the computed polyline that is followed and drawn
// and its cumulative lengths; the process-wide path table; and following a
// path (Path_StartInstance, Path_AdvanceInstance for the motion phase).
//
// Every change of a control point, the kind, the closed flag or the precision
// recomputes the polyline and the length at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Container.h"

struct Instance;

struct PathPoint {
  float x = 0, y = 0, speed = 0;
};
struct PathComputedPoint {
  float x = 0, y = 0, speed = 0, length = 0;
};

class CPath {
 public:
  CPath() = default;

  // Kind, closed, precision and points of a PATH record at `offset`; false when
  // the record does not lie inside the container.
  bool LoadFromRecord(const ContainerView& view, uint32_t offset);
  void Assign(const CPath& other);
  // No control or computed points, length 0; kind, closed, precision stay.
  void Clear();
  int32_t AddPoint(float x, float y, float speed);
  void InsertPoint(int32_t n, float x, float y, float speed);  // 0 <= n <= count
  void ChangePoint(int32_t n, float x, float y, float speed);
  void DeletePoint(int32_t n);
  // Control point n; (0, 0, 1) outside the list.
  PathPoint GetPoint(int32_t n) const;
  int32_t GetNumber() const { return static_cast<int32_t>(points_.size()); }
  int32_t GetKind() const { return kind_; }
  bool GetClosed() const { return closed_; }
  int32_t GetPrecision() const { return precision_; }
  float GetLength() const { return length_; }
  void SetKind(int32_t kind);         // other than 0 and 1 gives 0
  void SetClosed(bool closed);
  void SetPrecision(int32_t p);       // clamped to 0..8

  // The point at fraction pos of the length; (0, 0, 100) without points.
  PathComputedPoint GetPosition(float pos) const;
  float GetX(float pos) const { return GetPosition(pos).x; }
  float GetY(float pos) const { return GetPosition(pos).y; }
  float GetSpeed(float pos) const { return GetPosition(pos).speed; }
  // A line strip in the draw colour, one vertex about every 4 pixels of
  // length; unless absolute, shifted so that its start lies at (x, y).
  void Draw(float x, float y, bool absolute) const;

  void Shift(float dx, float dy);
  void Reverse();
  void Append(const CPath* other);
  void GetCentre(float* cx, float* cy) const;
  void Mirror();
  void Flip();
  void Rotate(float angle);
  void Rescale(float xscale, float yscale);

  const std::vector<PathComputedPoint>& Computed() const { return computed_; }

 private:
  // GetPosition, searching the segments from *segment on (for increasing pos).
  PathComputedPoint PositionFrom(float pos, size_t* segment) const;
  void Recompute();
  void ComputeStraight();
  void ComputeSmooth();
  void Subdivide(int32_t depth, const PathPoint& s, const PathPoint& c, const PathPoint& e);
  void ComputeLength();
  void SegmentLength(size_t i);
  void ComputeLastLength();
  void Push(const PathPoint& p);

  std::vector<PathPoint> points_;
  std::vector<PathComputedPoint> computed_;
  int32_t kind_ = 0;
  bool closed_ = true;
  int32_t precision_ = 4;
  float length_ = 0;
};

// ---- The path table ----------------------------------------------------------------

// The PATH chunk: a pointer list of records; a zero offset leaves an empty
// slot. False with *error when a record lies outside the container.
bool Path_Load(const ContainerView& view, const ChunkView& chunk, std::string* error);
void Path_Free();
int32_t Path_Count();
bool Path_Exists(int32_t index);
CPath* Path_Data(int32_t index);
const char* Path_GetName(int32_t index);  // "<undefined>" when the path does not exist
int32_t Path_Find(const char* name);
int32_t Path_Add();
bool Path_Delete(int32_t index);
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
// Installs the PATH reader and the table's clearing step into the loader.
void Path_InstallLoader();

// ---- Following a path ----------------------------------------------------------------

// Instance::StartPath: path < 0 only sets path_index; a missing or empty path
// stops path motion; relative false puts the instance on the path's own start.
void Path_StartInstance(Instance* inst, int32_t path, float speed, float scale, float orientation, bool relative,
                        int32_t endaction);
// Instance::AdvancePath: one step; true when an end was reached with a
// non-zero path speed.
bool Path_AdvanceInstance(Instance* inst);
