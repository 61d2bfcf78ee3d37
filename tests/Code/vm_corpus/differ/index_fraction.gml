// The tree rounds an array index to the nearest integer; the VM converts it
// to an integer by truncation.
var a, i;
a[2] = "two";
a[3] = "three";
i = 2.6;
show_debug_message(a[i]);
i = 1.5;
a[i] = "set";
show_debug_message(a[1]);
show_debug_message(a[2]);
