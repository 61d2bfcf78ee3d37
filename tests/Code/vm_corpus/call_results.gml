// Calls whose result is dropped or returned at once: texts dropped are
// released, and each result returned reaches the caller intact, from inside
// a switch, a with and a repeat, through a script that returns it in turn.
var i, t, l;
string_upper("dropped");
t = "";
for (i = 0; i < 5; i += 1) t += string(vm_ret_script("Ab", i)) + ";";
show_debug_message(t);
vm_ret_script("x", 2);
l = ds_list_create();
ds_list_add(l, 3);
ds_list_add(l, string_repeat("z", 3));
show_debug_message(string(ds_list_size(l)) + ds_list_find_value(l, 1));
ds_list_destroy(l);
with (self) { string_lower("W"); show_debug_message("with"); }
switch (2) {
  case 2: abs(-1); show_debug_message("case " + string(abs(-2))); break;
}
repeat (2) string_length("ab");
return abs(-12);
