// argument_count and the arguments after a call with more arguments returned.
var a;
a = vm_argc(1, 2, 3);
return string(argument_count) + "/" + string(a) + "/" + string(argument0 + argument1) + "/" + string(vm_argc()) + "/" + string(argument_count);
