// A room's record as read from the ROOM chunk: its backgrounds, views, instances
// and tiles, owned by RoomRecord and shared by the template and every live copy.
// Room built-ins that edit a record (room_instance_add, room_tile_add ...) edit
// this shared record, so the change shows the next time the room is built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Container.h"

class CCode;

// ---- The record as read from the container ------------------------------------

struct RoomBackgroundEntry {
  int32_t visible = 0, foreground = 0, index = -1, x = 0, y = 0;
  int32_t htiled = 0, vtiled = 0, hspeed = 0, vspeed = 0, stretch = 0;
};

struct RoomViewEntry {
  int32_t visible = 0, xview = 0, yview = 0, wview = 0, hview = 0;
  int32_t xport = 0, yport = 0, wport = 0, hport = 0;
  int32_t hborder = 0, vborder = 0, hspeed = 0, vspeed = 0, object = -1;
};

struct RoomInstanceEntry {
  int32_t x = 0, y = 0;
  int32_t object_index = -1;  // negative: skipped when the room is built
  int32_t id = 0;
  int32_t code_word = -1;     // code index (-1 none), or text offset in a text game
  CCode* code = nullptr;      // made from code_word; owned by the record
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, top 8 bits alpha * 255
  float rotation = 0.0f;
};

struct RoomTileEntry {
  int32_t x = 0, y = 0, background = -1;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t depth = 0, id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
};

struct RoomRecord {
  RoomRecord() = default;
  ~RoomRecord();  // deletes the creation codes it made
  RoomRecord(const RoomRecord&) = delete;
  RoomRecord& operator=(const RoomRecord&) = delete;

  std::string name;
  std::string caption;
  bool has_caption = false;
  int32_t width = 0, height = 0, speed = 0, persistent = 0;
  uint32_t colour = 0;
  int32_t show_colour = 0;
  int32_t code_word = -1;      // as in RoomInstanceEntry
  std::string code_text;       // the creation code's text in a text game
  CCode* code = nullptr;       // the room's creation code; owned by the record
  int32_t flags = 0;           // non-zero: views enabled
  std::vector<RoomBackgroundEntry> backgrounds;
  std::vector<RoomViewEntry> views;
  std::vector<RoomInstanceEntry> instances;
  // Per instance entry, the creation code's text (text games; empty otherwise).
  // Held by pointer: the entry's code object points into it.
  std::vector<std::unique_ptr<std::string>> instance_texts;
  std::vector<RoomTileEntry> tiles;
  // Codes and texts of cleared entries, kept while their code may still run.
  std::vector<CCode*> retired;
  std::vector<std::unique_ptr<std::string>> retired_texts;
  int32_t physics = 0;
  float gravity_x = 0.0f, gravity_y = 0.0f, pixels_to_metres = 0.0f;
};

// Reads the record at offset. False with *error naming what does not fit when
// a field, list or string lies outside the container. text_code: creation codes
// are text offsets (a game compiled from text) rather than code indices.
bool RoomRecord_Read(const ContainerView& view, uint32_t offset, int32_t version, bool text_code,
                     RoomRecord* out, std::string* error);

