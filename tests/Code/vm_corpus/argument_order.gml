// A call's arguments are evaluated last to first on both executors (the order
// byte code pushes them): a later argument's call runs before an earlier
// argument reads what it changed. An assignment's target and index are
// evaluated before its value.
var la, v;
la[0] = 5; la[3] = 100;
iv0 = 0; v = vm_add(la[iv0 & 7], vm_bump_iv0()); show_debug_message(string(v) + " " + string(iv0));
iv0 = 0; v = vm_add(vm_bump_iv0(), la[iv0 & 7]); show_debug_message(string(v) + " " + string(iv0));
iv0 = 0; la[iv0] = vm_bump_iv0(); show_debug_message(string(la[0]) + " " + string(la[3]));
iv0 = 0; global.arr[iv0, 1] = vm_bump_iv0() * 2; show_debug_message(string(global.arr[0, 1]));
