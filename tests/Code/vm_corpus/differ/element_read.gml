// An instance array read on the element words outside its row.
var i, b;
slots[0] = 5; slots[1] = 6;
i = 1; b = slots[i]; show_debug_message(string(b));
i = -3; b = slots[i];
show_debug_message("not reached");
