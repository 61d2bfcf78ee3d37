var n, r, keep;
n = argument0;
keep = n * 10;
if (n <= 0) return 0;
r = vm_sumloc(n - 1);
return r + n + keep;
