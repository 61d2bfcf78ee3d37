// Overwrites the cells compound assignments are updating, after they were read.
var i;
for (i = 0; i < 3; i += 1) { global.cells[i] = 100; cells[i] = 100; }
return 1;
