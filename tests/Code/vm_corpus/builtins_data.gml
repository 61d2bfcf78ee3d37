// Data structures and dates beside the variables of self, the globals and
// local arrays, in the same loops: their calls keep what a loop knows of its
// variables, and a structure keeps its own copy of an array it is given.
var i, t, m, l, q, g, a, b, k, d;
m = ds_map_create(); l = ds_list_create(); q = ds_queue_create(); g = ds_grid_create(3, 3);
global.total = 0; score = 1; t = 0;
for (i = 0; i < 30; i += 1) {
  k = "k" + string(i - 15) + string(i * 0.5);
  ds_map_add(m, k, i * 3);
  global.total += ds_map_find_value(m, k) + score;
  ds_list_add(l, global.total);
  score = score * 2 mod 97 + ds_list_size(l);
  ds_grid_add(g, i mod 3, i div 10, score * 0.5);
  t += ds_list_find_value(l, i) + ds_grid_get(g, i mod 3, i div 10) * 0.25 + ds_map_size(m) / 0.5;
}
show_debug_message(string(t) + " " + string(global.total) + " " + string(score) + " " + string(ds_list_size(l)));
// A local array handed to a list and a queue, then changed.
a[0] = 1; a[1] = 2;
ds_list_add(l, a);
ds_queue_enqueue(q, a);
a[1] = 20; a[2] = 30;
b = ds_list_find_value(l, ds_list_size(l) - 1);
show_debug_message(string(a) + " " + string(b) + " " + string(ds_queue_head(q)) + " " + string(array_length_1d(b)));
b[0] = 5;
show_debug_message(string(a) + " " + string(b) + " " + string(ds_queue_dequeue(q)));
// Whole numbers and reals as keys, found again by their texts.
for (i = -4; i <= 4; i += 1) ds_map_replace(m, string(i * 1000000) + string(-i * 0.25), i);
d = "";
for (i = 4; i >= -4; i -= 1) d += string(ds_map_find_value(m, string(i * 1000000) + string(-i * 0.25))) + ",";
show_debug_message(d + string(-0) + " " + string(2147483647) + " " + string(-2147483648) + " " + string(4294967296));
// Reals from calls before real constants, as operands, tests and stores.
t = 0;
for (i = 0; i < 25; i += 1) {
  t = t * 0.75 + sqrt(i) * 0.5 - abs(i - 12) / 0.25;
  if (sqrt(i) < 2.5) t += power(i, 2) - 0.75;
  if (floor(t) mod 3 == 0) t += degtorad(i) * 1.5;
  t += date_get_day(date_create_datetime(2020, 1 + i mod 12, 1 + i, 3, 4, 5)) * 0.125;
}
show_debug_message(string(t));
ds_map_destroy(m); ds_list_destroy(l); ds_queue_destroy(q); ds_grid_destroy(g);
// Texts joined between reads and writes of self's and global variables.
global.label = "g"; score = 0; d = "";
for (i = 0; i < 12; i += 1) {
  score += i;
  d = d + global.label + string(score) + "-";
  global.label = string_char_at("abcdefghijkl", i + 1) + global.label;
  if (string_length(global.label) > 4) global.label = "x" + string(i * 0.5);
  score = score * 2 - string_length(d);
}
show_debug_message(d + " " + global.label + " " + string(score));
