// Locals in loops before and after a call of itself: each call's locals are its own.
var i, s, a;
s = 0;
for (i = 0; i < argument0; i += 1) { a[i] = i * 2; s = s + a[i]; }
if (argument0 > 1) { s = s * 1000 + vm_sumto(argument0 - 1); }
for (i = 0; i < argument0; i += 1) { s += a[i]; }
return s;
