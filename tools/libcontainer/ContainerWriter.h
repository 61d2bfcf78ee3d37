// The container writer: turns a JSON description of a game's data into the
// bytes of a "FORM" data container, the file the runner loads.
//
// The description format is documented in tools/libcontainer/README.md: one
// key per chunk kind, written in the fixed chunk order (GEN8, OPTN, EXTN, SOND,
// SPRT, BGND, PATH, SCPT, SHDR, FONT, TMLN, OBJT, ROOM, DAFL, TPAG, CODE, VARI,
// FUNC, STRG, TXTR, AUDO); chunks the description leaves out are left out of
// the container. Strings are interned once in STRG and referred to by the file
// offset of their text; every record is 4-byte aligned and every unused word 0.
//
// Blobs (texture pages, sounds, byte code) are either inline ({"hex": ...},
// {"base64": ...}) or a file ({"file": "name"}, relative to the description's
// folder, or to the base folder given).
//
// Nothing here throws: every function reports success and fills an error text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct json_object;

namespace container {

// The chunk tags in the order the writer lays them out.
const std::vector<std::string>& Container_ChunkOrder();

// Builds a container from a parsed description.
bool Container_WriteJson(json_object* desc, const std::string& baseDir, std::vector<uint8_t>& out,
                         std::string& error);

// Builds a container from description text.
bool Container_WriteFromText(const std::string& jsonText, const std::string& baseDir,
                             std::vector<uint8_t>& out, std::string& error);

// Builds a container from a description file; blob files are looked for
// beside it.
bool Container_WriteFromFile(const std::string& descPath, std::vector<uint8_t>& out,
                             std::string& error);

// Writes bytes to a file (whole, replacing it).
bool Container_SaveFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Reads a whole file.
bool Container_LoadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace container
