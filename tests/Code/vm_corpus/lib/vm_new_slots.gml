// Gives the caller's instance a new `slots` array in place of the old one.
slots = 0;
slots[2] = argument0;
return 0;
