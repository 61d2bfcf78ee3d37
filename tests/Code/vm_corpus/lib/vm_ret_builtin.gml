// A built-in's result returned at once from inside a switch, a with and a
// repeat; the results dropped on the way are texts that must be released.
string_upper(argument0);
switch (argument1) {
  case 0: return string_length(argument0);
  case 1: with (self) return string_upper(argument0);
  case 2: repeat (3) { string_lower(argument0); return string_repeat(argument0, 2); }
  case 3: return abs(-argument1);
}
return string_lower(argument0) + "!";
