// Statements inside a switch hand an array between holders as statements in a
// block do: the assigned value a statement leaves behind holds no share into
// the next, so a read (in a loop here) does not make the instance variable the array's owner
// and the write in vm_shared_write copies it; ld keeps its cells.
var ld, lb, k;
for (k = 0; k < 4; k += 1) lb[k] = k;
ld = vm_shared_grid(lb, 0, 0);
repeat (2) {
  switch (2) {
    default:
      ld = vm_shared_grid(ld, vm_shared_write(), 5);
      ib = ld;
      do {
        k = ib[0];
      } until (true);
  }
}
show_debug_message(string(ld[0]) + " " + string(ld[1]) + " " + string(ld[2]) + " " + string(ld[3]) + " " + string(ib[1]));
