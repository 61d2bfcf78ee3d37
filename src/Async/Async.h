// The asynchronous side of the platform as a whole.
#pragma once

// The frame's look at the running requests: the HTTP workers that ended and
// the answer of the dialog on screen.
void Async_Poll();
// Stops the HTTP workers, forgets the dialog queue and every request, and sets
// the request ids back to 0.
void Async_Reset();
