// Cells past the count written by the callee: gone when it returns.
argument5 = 55;
argument[7] = 77;
argument0 = "x";
return argument5 + argument7 + vm_argc(argument5);
