var k;
for (k = 0; k < 4; k += 1) ib[k] = 100 + k;
return 1;
