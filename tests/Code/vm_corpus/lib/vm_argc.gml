return argument_count;
