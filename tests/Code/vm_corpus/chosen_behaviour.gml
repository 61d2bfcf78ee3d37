// Where the two executors once differed and one behaviour was chosen for both.
// An empty string constant is an empty text (string_copy reads it, no error).
var e; e = "";
show_debug_message("[" + string_copy(e, 1, 2) + "]" + string(string_length(e)) + string(is_string(e)));
// A fractional count rounds to even: 3.7 repeats 4 times, 2.5 twice.
var k; k = 3.7; show_debug_message(k * "ab"); k = 2.5; show_debug_message(k * "cd");
// Only an exact zero divides by zero.
show_debug_message(string(1 / 0.00000000001));
// div works on 64-bit integers: no cut to 32 bits first.
show_debug_message(string((65536 * 65536) div 3) + " " + string(-7 div 2) + " " + string(-2147483648 div -1));
// The truth test is "above 0.5" for every number, whole constants too.
if (-1) show_debug_message("-1 true") else show_debug_message("-1 false");
if (1) show_debug_message("1 true");
if (0.6) show_debug_message("0.6 true");
// An argument the caller did not pass reads as 0.
show_debug_message(string(vm_add(5)));
show_debug_message("end");
// break outside any loop ends the program as exit does.
switch (1) { case 1: show_debug_message("switch break"); break; }
break;
show_debug_message("not reached");
