var i, s;
s = 0;
for (i = 0; i < argument_count; i += 1) s += argument[i];
return argument_count * 100 + s + argument3;
