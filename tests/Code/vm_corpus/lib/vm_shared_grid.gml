var b;
b = argument0;
b[argument1] -= argument2;
return b;
