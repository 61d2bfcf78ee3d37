var r;
r = "";
repeat (argument1) r += argument0;
return r;
