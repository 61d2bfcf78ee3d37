// continue outside any loop ends the program as exit does, inside a switch too.
var i;
for (i = 0; i < 3; i += 1) { if (i == 1) continue; show_debug_message(string(i)); }
switch (2) { case 2: show_debug_message("in switch"); continue; }
show_debug_message("not reached");
