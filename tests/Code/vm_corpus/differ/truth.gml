var h, e;
h = 0.5;
if (h) show_debug_message("if 0.5 true") else show_debug_message("if 0.5 false");
show_debug_message(string(h && 1) + string(!h));
e = 0.1 + 0.2;
show_debug_message(string(e == 0.3) + string(e != 0.3) + string(e < 0.3) + string(e > 0.3));
h = 1.00001; show_debug_message(string(h == 1) + string(h > 1));
h = 3.5; show_debug_message(string(h | 0) + " " + string(h div 1));
