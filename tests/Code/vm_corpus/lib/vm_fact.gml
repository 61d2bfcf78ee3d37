if (argument0 <= 1) return 1;
return argument0 * vm_fact(argument0 - 1);
