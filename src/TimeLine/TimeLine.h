// Time lines: lists of moments, each a step time with a piece of code, read
// from the TMLN chunk. An instance that runs a time line has the moments
// between its old and new position performed on it by the time-line phase
// (Event_TimeLinePhase).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Container.h"

class CEvent;

class CTimeLine {
 public:
  CTimeLine();
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  int32_t MomentCount() const { return static_cast<int32_t>(times_.size()); }
  // 0 out of range.
  int32_t MomentTime(int32_t k) const;
  // Null out of range.
  CEvent* MomentEvent(int32_t k) const;
  // The first moment whose time is >= position: 0 without moments, the moment
  // count past the last moment.
  int32_t FirstAtOrAfter(double position) const;
  // The last moment whose time is <= position, -1 when none is.
  int32_t LastAtOrBefore(double position) const;
  // Destroys the moment at exactly time t, when there is one.
  void RemoveMoment(int32_t t);
  // Compiles every moment's code (time line `index`); false at the first failure.
  bool Compile(int32_t index);

  // Appends a moment (the reader; times are kept in the order given). Takes the event.
  void AddMoment(int32_t time, CEvent* ev);

  CTimeLine* self = this;

 private:
  std::vector<CEvent*> events_;
  std::vector<int32_t> times_;
};

// A fresh empty table (the loader's clearing step).
void TimeLine_Clear();
// Reads the TMLN chunk: a pointer list of records (0 for an empty slot). The table
// is emptied first. False with *error naming the record when a count, offset or
// string does not fit; the table is then left empty.
bool TimeLine_Load(const ContainerView& view, const ChunkView& chunk, std::string* error);
bool TimeLine_Prepare();

int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Data(int32_t index);
// The name, or "<undefined>" for a bad index or an empty slot.
const char* TimeLine_GetName(int32_t index);
// The first live time line with exactly this name, else -1.
int32_t TimeLine_Find(const char* name);
// Creates none: always -1.
int32_t TimeLine_Add();
// Destroys the time line; later entries move down by one. False for a bad index or
// an empty slot.
bool TimeLine_Delete(int32_t index);

// Installs the TMLN reader, the table's clearing step, the preparation step and
// TimeLine_GetName as the error report's time line names.
void TimeLine_InstallLoader();

// Test support: puts a time line (taken) into slot `index`, growing the table.
void TimeLine_SetForTest(int32_t index, CTimeLine* tl, const char* name);
