global.call_count += 1;
return 1;
