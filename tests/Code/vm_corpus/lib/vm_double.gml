return argument0 * 2;
