// Script calls nest thousands deep on both executors (the cap is 4,096 on both;
// differ/recursion_overflow.gml goes past it).
show_debug_message(string(vm_depth(3000)));
