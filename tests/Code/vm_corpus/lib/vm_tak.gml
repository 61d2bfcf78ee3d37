var a, b, c; a = argument0; b = argument1; c = argument2; if (b >= a) return c;
return vm_tak(vm_tak(a - 1, b, c), vm_tak(b - 1, c, a), vm_tak(c - 1, a, b));
