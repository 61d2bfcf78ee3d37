// The buffer_* built-ins: scripts create, fill, read, save, load, copy, hash and
// encode byte buffers by their index in the buffer table (Buffer/Buffer.h).
//
// Every routine checks its argument count and kinds ("Illegal argument count",
// "Illegal argument type"), truncates reals toward zero, and reports "Illegal
// Buffer Index" for an index that names no buffer; after a report the result is
// the routine's initial value and nothing has changed.
#pragma once

void InitBufferFunctions();
