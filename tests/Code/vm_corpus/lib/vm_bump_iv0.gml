iv0 += 3;
return 1;
