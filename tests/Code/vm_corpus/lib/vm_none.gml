var q;
q = 1;
