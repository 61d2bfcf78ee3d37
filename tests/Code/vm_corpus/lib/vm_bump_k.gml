// Moves the index a compound assignment has already evaluated.
global.k = 2;
return 10;
