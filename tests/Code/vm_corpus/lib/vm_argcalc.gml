// A returned computation over the arguments, each read more than once.
return 1 / ((argument0 + argument1) * (argument0 + argument1 + 1) / 2 + argument0 + 1);
