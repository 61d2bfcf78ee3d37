// A local array's cell as the script's first local store, between two calls.
var a, s;
s = vm_lazy(argument0);
a[2] = s;
s = vm_lazy(1) + a[2];
a[0] += 1;
return string(s) + " " + string(a[0]) + " " + string(array_length_1d(a));
