// The guard that keeps the compiler's and the tree interpreter's recursion off
// the end of the thread's stack: deep code fails with an error instead.
#pragma once

// True when less than a safe reserve of the current thread's stack is left.
bool Code_StackExhausted();
