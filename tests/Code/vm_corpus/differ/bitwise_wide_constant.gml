// A whole constant past 32 bits met by a bitwise operator: the tree rounds it
// to 32 bits, where it stands for -2147483648; byte code holds it as a 64-bit
// integer and converts it to 32 bits by its low half.
var g;
g = -4;
show_debug_message(string(g ^ -4294967297));
show_debug_message(string(g & 4294967298));
show_debug_message(string((-7 + -2147483648) ^ g));
// A variable holding the same value is out of range on both: -2147483648.
g = 4294967298;
show_debug_message(string(g & -4));
