// Built-ins that only read their arguments beside built-ins that change
// variables, in the same loops: the first may leave what the loop knows of its
// variables in place, the second may not.
var i, t, s, u, w;
// Self's built-in variables read after each kind of call.
t = 0; w = 0;
for (i = 0; i < 40; i += 1) {
  t += abs(speed - 3) + hspeed;
  motion_set(90, i * 2);
  t += speed + sqrt(abs(vspeed));
  motion_add(180, i mod 5);
  t += hspeed * max(speed, direction, 1);
  w = floor(t / 7) + round(vspeed * 0.5);
}
show_debug_message(string(t) + " " + string(w) + " " + string(speed) + " " + string(direction));
// An instance array replaced by a built-in between reads of its cells.
slots[0] = 1; slots[1] = 2; t = 0;
for (i = 0; i < 12; i += 1) {
  t += slots[i mod 2] * clamp(i, 2, 9);
  variable_local_array_set("slots", i mod 2, i * 10);
  t += slots[0] + slots[1] + sign(i - 6);
}
show_debug_message(string(t) + " " + string(slots[0]) + " " + string(slots[1]));
// Arguments of several kinds and counts, in their order.
s = "héllo, wörld"; u = "";
for (i = 0; i < 14; i += 1) {
  u += string_char_at(s, i) + string_copy(s, i, 3) + string(string_pos("l", string_delete(s, 1, i)));
  u += string(ord(string_char_at(s, i + 1))) + string_upper(string_copy(s, 1, i mod 4));
  u += string(max(i, 3, 11, 7, 2) - min(9, i, 4) + lerp(i, 10, 0.25) + point_distance(0, 0, i, 4));
  u += string_insert("*", s, i) + string_replace_all(s, "l", chr(65 + i)) + string(string_length(u) mod 97);
}
show_debug_message(u);
show_debug_message(string(real("  12.5 ") + string_count("l", s) + string_byte_at(s, 2) + is_string(s) + is_real(s)));
// A built-in changing a variable that a statement just read.
for (i = 0; i < 6; i += 1) { hspeed = hspeed + abs(hspeed - 20); motion_set(0, i); hspeed = hspeed * 2 + power(2, i); }
show_debug_message(string(hspeed));
