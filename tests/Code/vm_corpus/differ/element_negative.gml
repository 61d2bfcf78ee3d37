// An instance array's index below zero in a compound store on the element words.
var i;
slots[0] = 5; slots[1] = 6;
i = 1; slots[i] += 1; show_debug_message(string(slots[1]));
i = -1; slots[i] += 1;
show_debug_message("not reached");
