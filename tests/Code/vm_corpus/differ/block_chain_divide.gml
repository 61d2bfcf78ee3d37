// A divisor that reaches zero in a loop's test, after the step that runs with it.
var i;
for (i = 0; 10 / (3 - i) > 0; i += 1) { show_debug_message(string(i)); }
