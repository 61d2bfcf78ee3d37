// The container reader of the tools: parses a "FORM" data container into the
// same JSON description the writer takes, so that writing the description
// again gives the same bytes (for containers the writer made).
//
// Every offset, count and size is checked against the file; a truncated or
// hostile file gives a clear error text, never a read outside the data.
// Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct json_object;

namespace container {

// One chunk as it lies in the file: the offset of its data and its size.
struct ChunkInfo {
  std::string tag;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct ReadOptions {
  // Whether code fields (script code, event actions, room and instance
  // creation codes) hold offsets of source texts rather than code indices:
  // -1 decides from the file (texts only when CODE is empty and every such
  // field is 0 or the offset of a string), 0 no, 1 yes.
  int codeTexts = -1;
};

// Parses a container. On success *desc owns a new description (release it
// with json_object_put) and *chunks, when given, lists the chunks in file order.
bool Container_Read(const uint8_t* data, size_t size, const ReadOptions& options, json_object** desc,
                    std::vector<ChunkInfo>* chunks, std::string& error);

// Parses a container into pretty-printed description text.
bool Container_ReadToText(const uint8_t* data, size_t size, std::string& jsonText, std::string& error);

// Lists the chunks only (FORM header and chunk headers checked).
bool Container_ListChunks(const uint8_t* data, size_t size, std::vector<ChunkInfo>& chunks,
                          std::string& error);

}  // namespace container
