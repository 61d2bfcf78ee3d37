// A read outside the array reports the index it failed on (the store's
// check word keeps its own message, index_negative).
var arr, b, i;
arr[0] = 1; arr[1] = 2; arr[2] = 3;
i = 1; b = arr[i]; show_debug_message(string(b));
i = -2; b = arr[i];
show_debug_message("not reached");
