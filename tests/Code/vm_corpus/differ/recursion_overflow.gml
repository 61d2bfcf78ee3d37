// Past the call cap both executors stop with a stack overflow; the reports
// differ in form (the tree names each script it passed through, the VM its
// frames), and the tree's keeps its reason after the elided middle.
show_debug_message("start");
vm_recurse(0);
show_debug_message("not reached");
