var a;
a[3] = 5;
show_debug_message(string(a[3]));
a[2000000000] = 1;
show_debug_message("not reached");
