// The script programs of the benchmarks, each with the same program in Lua
// 5.4, and the scripts they call by name: read by the benchmarks of both
// executors (ScriptBench.h) and by the tests that check which fast forms the
// VM gives them.
#pragma once

namespace scriptbench {

struct Program {
  const char* name;
  const char* script;  // runs as script slot `index`; "fib" must be named fib
  const char* lua;     // sets `result`
  // A program over instances: `create` runs once on each of `instances`
  // instances, then `step` on each for `frames` frames, as a room's events
  // run, and `script` (self outside them) gives the result.
  const char* create = nullptr;
  const char* step = nullptr;
  int instances = 0;
  int frames = 0;
};

inline const Program kPrograms[] = {
    {"loop",
     "var i, s; s = 0; for (i = 0; i < 200000; i += 1) { s = s + i * 2 - (i mod 7); } return s;",
     "local s = 0 for i = 0, 199999 do s = s + i * 2 - (i % 7) end result = s"},
    {"strings",
     "var i, s; s = \"\"; for (i = 0; i < 20000; i += 1) { s += \"x\"; } return string_length(s);",
     "local s = '' for i = 1, 20000 do s = s .. 'x' end result = #s"},
    {"array",
     "var i, a, t; for (i = 0; i < 30000; i += 1) { a[i] = i; } t = 0; "
     "for (i = 0; i < 30000; i += 1) { t += a[i]; } return t;",
     "local a = {} for i = 0, 29999 do a[i] = i end local t = 0 for i = 0, 29999 do t = t + a[i] end result = t"},
    {"sieve",
     "var n, i, j, f, c; n = 30000; for (i = 0; i < n; i += 1) { f[i] = 1; } "
     "for (i = 2; i * i < n; i += 1) { if f[i] { for (j = i * i; j < n; j += i) { f[j] = 0; } } } "
     "c = 0; for (i = 2; i < n; i += 1) { c += f[i]; } return c;",
     "local n = 30000 local f = {} for i = 0, n - 1 do f[i] = 1 end "
     "local i = 2 while i * i < n do if f[i] == 1 then for j = i * i, n - 1, i do f[j] = 0 end end i = i + 1 end "
     "local c = 0 for i = 2, n - 1 do c = c + f[i] end result = c"},
    {"fib", "return fib(25);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end result = fib(25)"},
    // Written as games write scripts. Objects are tables on Lua's side.
    {"self_vars",  // a step event's movement on the instance's own variables
     "var i; px = 0; py = 0; vx = 3; vy = 2; for (i = 0; i < 200000; i += 1) { px += vx; py += vy; "
     "if (px > 640) px -= 640; if (py > 480) py -= 480; } return px * 1000 + py;",
     "local self = {px = 0, py = 0, vx = 3, vy = 2} for i = 0, 199999 do self.px = self.px + self.vx "
     "self.py = self.py + self.vy if self.px > 640 then self.px = self.px - 640 end "
     "if self.py > 480 then self.py = self.py - 480 end end result = self.px * 1000 + self.py"},
    {"local_vars",  // the same on locals: the instance form should cost about as much
     "var i, px, py, vx, vy; px = 0; py = 0; vx = 3; vy = 2; for (i = 0; i < 200000; i += 1) { px += vx; py += vy; "
     "if (px > 640) px -= 640; if (py > 480) py -= 480; } return px * 1000 + py;",
     "local px, py, vx, vy = 0, 0, 3, 2 for i = 0, 199999 do px = px + vx py = py + vy "
     "if px > 640 then px = px - 640 end if py > 480 then py = py - 480 end end result = px * 1000 + py"},
    {"globals",
     "var i; global.score = 0; global.lives = 3; for (i = 0; i < 100000; i += 1) { global.score += i mod 3; "
     "if (global.score mod 1000 == 0) global.lives += 1; } return global.score + global.lives;",
     "local g = {score = 0, lives = 3} for i = 0, 99999 do g.score = g.score + i % 3 "
     "if g.score % 1000 == 0 then g.lives = g.lives + 1 end end result = g.score + g.lives"},
    {"with_self",  // entering and leaving `with` in a loop
     "var i; hits = 0; for (i = 0; i < 50000; i += 1) { with (self) { hits += 2; } } return hits;",
     "local self = {hits = 0} local function with(o, f) f(o) end "
     "for i = 0, 49999 do with(self, function(o) o.hits = o.hits + 2 end) end result = self.hits"},
    {"instance_array",  // an array the instance holds
     "var i, t; for (i = 0; i < 20000; i += 1) { slots[i] = i * 2; } t = 0; "
     "for (i = 0; i < 20000; i += 1) { t += slots[i] + slots[(i * 7) mod 20000]; } return t;",
     "local self = {slots = {}} for i = 0, 19999 do self.slots[i] = i * 2 end local t = 0 "
     "for i = 0, 19999 do t = t + self.slots[i] + self.slots[(i * 7) % 20000] end result = t"},
    {"grid2d",  // a tile grid: fill, then count the neighbours of every cell
     "var i, j, g, t; for (i = 0; i < 120; i += 1) for (j = 0; j < 120; j += 1) g[i, j] = (i * 3 + j * 5) mod 4 == 0; "
     "t = 0; for (i = 1; i < 119; i += 1) for (j = 1; j < 119; j += 1) "
     "t += g[i - 1, j] + g[i + 1, j] + g[i, j - 1] + g[i, j + 1]; return t;",
     "local g = {} for i = 0, 119 do g[i] = {} for j = 0, 119 do g[i][j] = ((i * 3 + j * 5) % 4 == 0) and 1 or 0 end end "
     "local t = 0 for i = 1, 118 do for j = 1, 118 do t = t + g[i - 1][j] + g[i + 1][j] + g[i][j - 1] + g[i][j + 1] end end "
     "result = t"},
    {"string_parse",  // build a comma list, then read its digits back
     "var i, s, t, c; s = \"\"; for (i = 0; i < 3000; i += 1) { s += string(i) + \",\"; } t = 0; "
     "for (i = 1; i <= string_length(s); i += 1) { c = ord(string_char_at(s, i)); if (c != 44) t += c - 48; } return t;",
     "local parts = {} for i = 0, 2999 do parts[#parts + 1] = tostring(i) .. ',' end local s = table.concat(parts) "
     "local t = 0 for i = 1, #s do local c = string.byte(s, i) if c ~= 44 then t = t + c - 48 end end result = t"},
    {"string_build",  // a text built a character at a time, then one character read back
     "var i, s; s = \"\"; for (i = 0; i < 100000; i += 1) { s += chr(97 + i mod 26); } "
     "return string_length(s) + ord(string_char_at(s, 99999));",
     "local parts = {} for i = 0, 99999 do parts[#parts + 1] = string.char(97 + i % 26) end "
     "local s = table.concat(parts) result = #s + string.byte(s, 99999)"},
    {"maps_lists",
     "var i, m, l, t; m = ds_map_create(); l = ds_list_create(); for (i = 0; i < 5000; i += 1) { "
     "ds_map_add(m, \"k\" + string(i), i); ds_list_add(l, i * 3); } t = 0; for (i = 0; i < 5000; i += 1) { "
     "t += ds_map_find_value(m, \"k\" + string(i)) + ds_list_find_value(l, i); } "
     "ds_map_destroy(m); ds_list_destroy(l); return t;",
     "local m, l = {}, {} for i = 0, 4999 do m['k' .. i] = i l[#l + 1] = i * 3 end local t = 0 "
     "for i = 0, 4999 do t = t + m['k' .. i] + l[i + 1] end result = t"},
    {"collisions",  // every pair of 300 boxes tested for overlap
     "var i, j, n, ax, ay, c; n = 300; for (i = 0; i < n; i += 1) { ax[i] = (i * 37) mod 640; ay[i] = (i * 53) mod 480; } "
     "c = 0; for (i = 0; i < n; i += 1) for (j = i + 1; j < n; j += 1) "
     "if (abs(ax[i] - ax[j]) < 16 && abs(ay[i] - ay[j]) < 16) c += 1; return c;",
     "local n, ax, ay = 300, {}, {} for i = 0, n - 1 do ax[i] = (i * 37) % 640 ay[i] = (i * 53) % 480 end "
     "local c = 0 for i = 0, n - 1 do for j = i + 1, n - 1 do "
     "if math.abs(ax[i] - ax[j]) < 16 and math.abs(ay[i] - ay[j]) < 16 then c = c + 1 end end end result = c"},
    {"state_machine",
     "var i, st, n, t; st = 0; n = 0; t = 0; for (i = 0; i < 100000; i += 1) { switch (st) { "
     "case 0: n += 1; if (n >= 5) { st = 1; n = 0; } break; case 1: t += 2; st = 2; break; "
     "case 2: t -= 1; if (t mod 3 == 0) st = 0; else st = 3; break; default: st = 0; t += 1; break; } } return t;",
     "local st, n, t = 0, 0, 0 for i = 0, 99999 do if st == 0 then n = n + 1 if n >= 5 then st = 1 n = 0 end "
     "elseif st == 1 then t = t + 2 st = 2 elseif st == 2 then t = t - 1 if t % 3 == 0 then st = 0 else st = 3 end "
     "else st = 0 t = t + 1 end end result = t"},
    {"tak",  // recursion with locals and three arguments
     "return tak3(18, 12, 6);",
     "local function tak(x, y, z) local a, b, c = x, y, z if b >= a then return c end "
     "return tak(tak(a - 1, b, c), tak(b - 1, c, a), tak(c - 1, a, b)) end result = tak(18, 12, 6)"},
    {"real_math",
     "var i, rx, ry; rx = 1; ry = 0; for (i = 1; i < 50000; i += 1) { rx = rx * 0.99999 + sqrt(i) * 0.001; "
     "ry += rx / (1 + i * 0.5); } return floor(ry * 1000);",
     "local x, y = 1, 0 for i = 1, 49999 do x = x * 0.99999 + math.sqrt(i) * 0.001 y = y + x / (1 + i * 0.5) end "
     "result = math.floor(y * 1000)"},
    {"builtin_vars",  // the instance's built-in position and speed
     "var i; x = 0; y = 0; hspeed = 3; for (i = 0; i < 100000; i += 1) { x += hspeed; "
     "if (x > 640) x -= 640; y = x * 0.5; } return x * 1000 + y;",
     "local self = {x = 0, y = 0, hspeed = 3} for i = 0, 99999 do self.x = self.x + self.hspeed "
     "if self.x > 640 then self.x = self.x - 640 end self.y = self.x * 0.5 end result = self.x * 1000 + self.y"},
    {"builtin_calls",
     "var i, s; s = 0; for (i = 0; i < 100000; i += 1) { s += max(abs(i - 500), min(i mod 700, 300)); } return s;",
     "local s = 0 for i = 0, 99999 do s = s + math.max(math.abs(i - 500), math.min(i % 700, 300)) end result = s"},
};

// Scripts the programs call by name.
struct Helper {
  const char* name;
  const char* script;
};
inline const Helper kHelpers[] = {
    {"fib", "if argument0 < 2 return argument0; return fib(argument0 - 1) + fib(argument0 - 2);"},
    {"tak3",
     "var a, b, c; a = argument0; b = argument1; c = argument2; if (b >= a) return c; "
     "return tak3(tak3(a - 1, b, c), tak3(b - 1, c, a), tak3(c - 1, a, b));"},
};
inline constexpr int kProgramCount = static_cast<int>(sizeof kPrograms / sizeof kPrograms[0]);

}  // namespace scriptbench
