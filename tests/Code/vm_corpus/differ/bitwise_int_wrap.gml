// A bitwise result is a 32-bit integer in byte code: met by another 32-bit
// integer (a whole constant that fits) its sum or product wraps around in 32
// bits. The tree computes it as a real. A variable as the other operand makes
// it a real on both.
var v;
v = 2000000000;
show_debug_message(string((v | 0) * 3));
show_debug_message(string((v & -1) + 2000000000));
show_debug_message(string(v * 3));
