// A local read before it was written: the byte code reads 0, the tree reports it.
var u;
show_debug_message(string(u + 1));
