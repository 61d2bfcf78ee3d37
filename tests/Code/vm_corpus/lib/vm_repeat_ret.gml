repeat (3) { if argument0 > 5 return argument0 - 1; return argument0; }
return -1;
