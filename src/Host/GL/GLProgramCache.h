// Linked GL programs kept between runs: the driver's binary of each program
// (GL_ARB_get_program_binary) is written to a file named after its texts, and
// a later run loads it instead of compiling, which spares the driver's
// compiler, whose first use alone costs a large part of the first frame.
// The files are untrusted: each has a header with a magic, a version, the
// exact key it was made for and a checksum, and sizes within limits; anything
// else, or a binary the driver refuses (a new driver), is compiled afresh and
// written again.
#pragma once

#include <epoxy/gl.h>

#include <string>

// The folder of the program files: "$XDG_CACHE_HOME/tindral/gl-programs", or
// "~/.cache/tindral/gl-programs" without it; empty when neither is known.
std::string GL_ProgramCacheFolder();

enum class GLProgramOrigin { kCompiled, kFromCache };

// Compiles and links the two texts into a program, through the files in
// `folder` (none when empty) when the driver offers program binaries. 0, with
// the driver's log appended to *log, when the texts do not compile or link.
GLuint GL_LinkProgramIn(const std::string& folder, const char* vertex_text, const char* fragment_text,
                        std::string* log, GLProgramOrigin* origin = nullptr);

// The same through GL_ProgramCacheFolder().
GLuint GL_LinkProgram(const char* vertex_text, const char* fragment_text, std::string* log);
