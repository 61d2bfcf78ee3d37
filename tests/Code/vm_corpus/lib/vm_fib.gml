if argument0 < 2 return argument0;
return vm_fib(argument0 - 1) + vm_fib(argument0 - 2);
