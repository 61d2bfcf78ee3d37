if argument0 <= 0 return 0;
return vm_same(argument0) + vm_sumdown(argument0 - 1);
