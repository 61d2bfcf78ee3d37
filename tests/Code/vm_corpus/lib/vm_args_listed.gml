// Its argument count, then each argument it was given, in order.
var s;
s = string(argument_count);
if (argument_count > 0) s += "," + string(argument0);
if (argument_count > 1) s += "," + string(argument1);
if (argument_count > 2) s += "," + string(argument2);
if (argument_count > 3) s += "," + string(argument3);
if (argument_count > 4) s += "," + string(argument4);
if (argument_count > 5) s += "," + string(argument5);
return s;
