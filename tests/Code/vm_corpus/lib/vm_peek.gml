return string(argument_count) + ":" + string(argument0) + "," + string(argument1) + "," + string(argument2) + "," + string(argument3);
