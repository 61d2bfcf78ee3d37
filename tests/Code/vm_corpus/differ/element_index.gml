// A local grid's column out of range on the element words.
var g, i;
g[1, 2] = 3;
i = 2; show_debug_message(string(g[1, i]));
i = 32000; g[1, i] = 1;
show_debug_message("not reached");
