// The asynchronous side of the platform as a whole.
#pragma once

// Stops the HTTP workers, forgets the dialog queue and every request, and sets
// the request ids back to 0.
void Async_Reset();
