return argument0;
