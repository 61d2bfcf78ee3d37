var a, i;
a[0] = 5;
i = -1;
show_debug_message(string(a[i + 1]));
a[i] = 1;
show_debug_message("not reached");
