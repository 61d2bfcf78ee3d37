// Locals set only after the calls: the list is taken when deeper calls already
// took and gave back theirs.
var t, u;
if (argument0 <= 0) return vm_add(1, 2);
u = vm_lazy(argument0 - 1);
t = argument0 * 10 + u;
u = vm_add(t, 0);
return t + u;
