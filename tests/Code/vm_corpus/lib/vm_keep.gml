// A cell past the count written by the caller: clear in the callee, kept after.
argument3 = 7;
var s;
s = vm_peek(1);
return s + " " + string(argument3) + string(argument0) + string(argument_count);
