// A second set of script programs, each with the same program in Lua 5.4,
// written as the common interpreter benchmarks and game-like work are written,
// not after the shapes the executors were tuned on: n-body, spectral norm,
// fannkuch-redux, binary trees, mandelbrot, a word count over a map, a small
// byte-code interpreter, tak, a particle update over arrays, a tile-map flood
// fill and a step event over 1,000 instances. ScriptBench.h times them apart
// from the first set. Reals other than halves and quarters are written as
// integer quotients on both sides: the script reads a decimal literal digit
// by digit, Lua rounds it once, and the checksums must agree to the last bit.
#pragma once

#include "ScriptPrograms.h"

namespace scriptbench {

// Each entry's two sources must compute the same number, so a change to one side's sizes, seeds or
// constants needs the same change in the other. word_count adds squared counts and key lengths,
// all integers, so the sum does not depend on the order in which either map is walked. In bytecode
// the jump operands are absolute indices into c: 36 leaves the loop, 8 returns to its test, and
// inserting a cell means renumbering them. Only step_event fills the last four fields; its 1000
// and 50 must match the 0 to 999 and 1 to 50 loops in its Lua text.
inline const Program kWidePrograms[] = {
    {"nbody",  // five bodies, 5,000 steps, the energy at the end
     R"(var i, j, s, n, bx, by, bz, vx, vy, vz, m, dx, dy, dz, d2, mag, e, sm, dp, px, py, pz, dt;
sm = 4 * 3141592653589793 / 1000000000000000 * 3141592653589793 / 1000000000000000; dp = 36524 / 100; dt = 1 / 100;
bx[0] = 0; by[0] = 0; bz[0] = 0; vx[0] = 0; vy[0] = 0; vz[0] = 0; m[0] = sm;
bx[1] = 484143144246472 / 100000000000000; by[1] = -116032004402742 / 100000000000000; bz[1] = -103622044471123 / 1000000000000000;
vx[1] = 166007664274403 / 100000000000000000 * dp; vy[1] = 769901118419740 / 100000000000000000 * dp;
vz[1] = -690460016972063 / 10000000000000000000 * dp; m[1] = 954791938424326 / 1000000000000000000 * sm;
bx[2] = 834336671824457 / 100000000000000; by[2] = 412479856412430 / 100000000000000; bz[2] = -403523417114321 / 1000000000000000;
vx[2] = -276742510726862 / 100000000000000000 * dp; vy[2] = 499852801234917 / 100000000000000000 * dp;
vz[2] = 230417297573763 / 10000000000000000000 * dp; m[2] = 285885980666130 / 1000000000000000000 * sm;
bx[3] = 128943695621391 / 10000000000000; by[3] = -151111514016986 / 10000000000000; bz[3] = -223307578892655 / 1000000000000000;
vx[3] = 296460137564761 / 100000000000000000 * dp; vy[3] = 237847173959480 / 100000000000000000 * dp;
vz[3] = -296589568540237 / 10000000000000000000 * dp; m[3] = 436624404335156 / 10000000000000000000 * sm;
bx[4] = 153796971148509 / 10000000000000; by[4] = -259193146099879 / 10000000000000; bz[4] = 179258772950371 / 1000000000000000;
vx[4] = 268067772490389 / 100000000000000000 * dp; vy[4] = 162824170038242 / 100000000000000000 * dp;
vz[4] = -951592254519715 / 10000000000000000000 * dp; m[4] = 515138902046611 / 10000000000000000000 * sm;
n = 5; px = 0; py = 0; pz = 0;
for (i = 0; i < n; i += 1) { px += vx[i] * m[i]; py += vy[i] * m[i]; pz += vz[i] * m[i]; }
vx[0] = -px / sm; vy[0] = -py / sm; vz[0] = -pz / sm;
for (s = 0; s < 5000; s += 1) {
  for (i = 0; i < n; i += 1) for (j = i + 1; j < n; j += 1) {
    dx = bx[i] - bx[j]; dy = by[i] - by[j]; dz = bz[i] - bz[j];
    d2 = dx * dx + dy * dy + dz * dz;
    mag = dt / (d2 * sqrt(d2));
    vx[i] -= dx * m[j] * mag; vy[i] -= dy * m[j] * mag; vz[i] -= dz * m[j] * mag;
    vx[j] += dx * m[i] * mag; vy[j] += dy * m[i] * mag; vz[j] += dz * m[i] * mag;
  }
  for (i = 0; i < n; i += 1) { bx[i] += dt * vx[i]; by[i] += dt * vy[i]; bz[i] += dt * vz[i]; }
}
e = 0;
for (i = 0; i < n; i += 1) {
  e += 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
  for (j = i + 1; j < n; j += 1) {
    dx = bx[i] - bx[j]; dy = by[i] - by[j]; dz = bz[i] - bz[j];
    e -= m[i] * m[j] / sqrt(dx * dx + dy * dy + dz * dz);
  }
}
return floor(e * 1000000000);)",
     R"(local sm = 4 * 3141592653589793 / 1000000000000000 * 3141592653589793 / 1000000000000000
local dp, dt = 36524 / 100, 1 / 100
local bx, by, bz, vx, vy, vz, m = {}, {}, {}, {}, {}, {}, {}
bx[0] = 0 by[0] = 0 bz[0] = 0 vx[0] = 0 vy[0] = 0 vz[0] = 0 m[0] = sm
bx[1] = 484143144246472 / 100000000000000 by[1] = -116032004402742 / 100000000000000 bz[1] = -103622044471123 / 1000000000000000
vx[1] = 166007664274403 / 100000000000000000 * dp vy[1] = 769901118419740 / 100000000000000000 * dp
vz[1] = -690460016972063 / 10000000000000000000 * dp m[1] = 954791938424326 / 1000000000000000000 * sm
bx[2] = 834336671824457 / 100000000000000 by[2] = 412479856412430 / 100000000000000 bz[2] = -403523417114321 / 1000000000000000
vx[2] = -276742510726862 / 100000000000000000 * dp vy[2] = 499852801234917 / 100000000000000000 * dp
vz[2] = 230417297573763 / 10000000000000000000 * dp m[2] = 285885980666130 / 1000000000000000000 * sm
bx[3] = 128943695621391 / 10000000000000 by[3] = -151111514016986 / 10000000000000 bz[3] = -223307578892655 / 1000000000000000
vx[3] = 296460137564761 / 100000000000000000 * dp vy[3] = 237847173959480 / 100000000000000000 * dp
vz[3] = -296589568540237 / 10000000000000000000 * dp m[3] = 436624404335156 / 10000000000000000000 * sm
bx[4] = 153796971148509 / 10000000000000 by[4] = -259193146099879 / 10000000000000 bz[4] = 179258772950371 / 1000000000000000
vx[4] = 268067772490389 / 100000000000000000 * dp vy[4] = 162824170038242 / 100000000000000000 * dp
vz[4] = -951592254519715 / 10000000000000000000 * dp m[4] = 515138902046611 / 10000000000000000000 * sm
local n, px, py, pz = 5, 0, 0, 0
for i = 0, n - 1 do px = px + vx[i] * m[i] py = py + vy[i] * m[i] pz = pz + vz[i] * m[i] end
vx[0] = -px / sm vy[0] = -py / sm vz[0] = -pz / sm
for s = 0, 4999 do
  for i = 0, n - 1 do for j = i + 1, n - 1 do
    local dx, dy, dz = bx[i] - bx[j], by[i] - by[j], bz[i] - bz[j]
    local d2 = dx * dx + dy * dy + dz * dz
    local mag = dt / (d2 * math.sqrt(d2))
    vx[i] = vx[i] - dx * m[j] * mag vy[i] = vy[i] - dy * m[j] * mag vz[i] = vz[i] - dz * m[j] * mag
    vx[j] = vx[j] + dx * m[i] * mag vy[j] = vy[j] + dy * m[i] * mag vz[j] = vz[j] + dz * m[i] * mag
  end end
  for i = 0, n - 1 do bx[i] = bx[i] + dt * vx[i] by[i] = by[i] + dt * vy[i] bz[i] = bz[i] + dt * vz[i] end
end
local e = 0
for i = 0, n - 1 do
  e = e + 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i])
  for j = i + 1, n - 1 do
    local dx, dy, dz = bx[i] - bx[j], by[i] - by[j], bz[i] - bz[j]
    e = e - m[i] * m[j] / math.sqrt(dx * dx + dy * dy + dz * dz)
  end
end
result = math.floor(e * 1000000000))"},
    {"spectral_norm",  // the largest singular value of an infinite matrix, 60 by 60
     R"(var n, u, v, i, vbv, vv;
n = 60; for (i = 0; i < n; i += 1) u[i] = 1;
for (i = 0; i < 10; i += 1) { v = sn_atav(u, n); u = sn_atav(v, n); }
vbv = 0; vv = 0; for (i = 0; i < n; i += 1) { vbv += u[i] * v[i]; vv += v[i] * v[i]; }
return floor(sqrt(vbv / vv) * 1000000000);)",
     R"(local function a(i, j) return 1 / ((i + j) * (i + j + 1) / 2 + i + 1) end
local function av(v, n) local w = {} for i = 0, n - 1 do local s = 0 for j = 0, n - 1 do s = s + a(i, j) * v[j] end w[i] = s end return w end
local function atv(v, n) local w = {} for i = 0, n - 1 do local s = 0 for j = 0, n - 1 do s = s + a(j, i) * v[j] end w[i] = s end return w end
local function atav(v, n) return atv(av(v, n), n) end
local n, u, v = 60, {}, nil
for i = 0, n - 1 do u[i] = 1 end
for i = 0, 9 do v = atav(u, n) u = atav(v, n) end
local vbv, vv = 0, 0
for i = 0, n - 1 do vbv = vbv + u[i] * v[i] vv = vv + v[i] * v[i] end
result = math.floor(math.sqrt(vbv / vv) * 1000000000))"},
    {"fannkuch",  // fannkuch-redux of 8: the checksum and the most flips
     R"(var n, p, q, cnt, maxf, sum, r, i, j, k, f, t, first, pc, done;
n = 8; for (i = 0; i < n; i += 1) p[i] = i;
maxf = 0; sum = 0; r = n; pc = 0; done = false;
while (!done) {
  while (r != 1) { cnt[r - 1] = r; r -= 1; }
  for (i = 0; i < n; i += 1) q[i] = p[i];
  f = 0; k = q[0];
  while (k != 0) {
    i = 0; j = k;
    while (i < j) { t = q[i]; q[i] = q[j]; q[j] = t; i += 1; j -= 1; }
    f += 1; k = q[0];
  }
  if (f > maxf) maxf = f;
  if (pc mod 2 == 0) sum += f; else sum -= f;
  while (true) {
    if (r == n) { done = true; break; }
    first = p[0];
    for (i = 0; i < r; i += 1) p[i] = p[i + 1];
    p[r] = first;
    cnt[r] -= 1;
    if (cnt[r] > 0) break;
    r += 1;
  }
  pc += 1;
}
return sum * 100 + maxf;)",
     R"(local n, p, q, cnt = 8, {}, {}, {}
for i = 0, n - 1 do p[i] = i end
local maxf, sum, r, pc, done = 0, 0, n, 0, false
while not done do
  while r ~= 1 do cnt[r - 1] = r r = r - 1 end
  for i = 0, n - 1 do q[i] = p[i] end
  local f, k = 0, q[0]
  while k ~= 0 do
    local i, j = 0, k
    while i < j do local t = q[i] q[i] = q[j] q[j] = t i = i + 1 j = j - 1 end
    f = f + 1 k = q[0]
  end
  if f > maxf then maxf = f end
  if pc % 2 == 0 then sum = sum + f else sum = sum - f end
  while true do
    if r == n then done = true break end
    local first = p[0]
    for i = 0, r - 1 do p[i] = p[i + 1] end
    p[r] = first
    cnt[r] = cnt[r] - 1
    if cnt[r] > 0 then break end
    r = r + 1
  end
  pc = pc + 1
end
result = sum * 100 + maxf)"},
    {"binary_trees",  // trees of lists made, walked and freed, depths 4 to 10
     R"(var maxd, d, it, k, t, keep, tr;
maxd = 10; t = 0;
tr = bt_make(maxd + 1); t += bt_check(tr); bt_free(tr);
keep = bt_make(maxd);
for (d = 4; d <= maxd; d += 2) {
  it = 1; for (k = 0; k < maxd - d + 4; k += 1) it *= 2;
  for (k = 0; k < it; k += 1) { tr = bt_make(d); t += bt_check(tr); bt_free(tr); }
}
t += bt_check(keep); bt_free(keep);
return t;)",
     R"(local function make(d) if d == 0 then return {} end return {make(d - 1), make(d - 1)} end
local function check(n) if n[1] == nil then return 1 end return 1 + check(n[1]) + check(n[2]) end
local maxd, t = 10, 0
t = t + check(make(maxd + 1))
local keep = make(maxd)
for d = 4, maxd, 2 do
  local it = 1 for k = 0, maxd - d + 3 do it = it * 2 end
  for k = 0, it - 1 do t = t + check(make(d)) end
end
t = t + check(keep)
result = t)"},
    {"mandelbrot",  // 120 by 120 points, at most 50 steps each
     R"(var w, h, px, py, cr, ci, zr, zi, tr, k, t;
w = 120; h = 120; t = 0;
for (py = 0; py < h; py += 1) {
  ci = 2 * py / h - 1;
  for (px = 0; px < w; px += 1) {
    cr = 2 * px / w - 1.5; zr = 0; zi = 0; k = 0;
    while (k < 50 && zr * zr + zi * zi <= 4) { tr = zr * zr - zi * zi + cr; zi = 2 * zr * zi + ci; zr = tr; k += 1; }
    t += k;
  }
}
return t;)",
     R"(local w, h, t = 120, 120, 0
for py = 0, h - 1 do
  local ci = 2 * py / h - 1
  for px = 0, w - 1 do
    local cr, zr, zi, k = 2 * px / w - 1.5, 0, 0, 0
    while k < 50 and zr * zr + zi * zi <= 4 do local tr = zr * zr - zi * zi + cr zi = 2 * zr * zi + ci zr = tr k = k + 1 end
    t = t + k
  end
end
result = t)"},
    {"word_count",  // 20,000 made-up words counted in a map
     R"(var m, seed, i, k, len, w, t, key, n;
m = ds_map_create(); seed = 1;
for (i = 0; i < 20000; i += 1) {
  seed = (seed * 75 + 74) mod 65537; len = 1 + seed mod 3; w = "";
  for (k = 0; k < len; k += 1) { seed = (seed * 75 + 74) mod 65537; w += chr(97 + seed mod 6); }
  if (ds_map_exists(m, w)) ds_map_replace(m, w, ds_map_find_value(m, w) + 1); else ds_map_add(m, w, 1);
}
t = 0; n = ds_map_size(m); key = ds_map_find_first(m);
for (i = 0; i < n; i += 1) {
  t += ds_map_find_value(m, key) * ds_map_find_value(m, key) + string_length(key);
  key = ds_map_find_next(m, key);
}
ds_map_destroy(m);
return t * 1000 + n;)",
     R"(local m, seed = {}, 1
for i = 0, 19999 do
  seed = (seed * 75 + 74) % 65537 local len = 1 + seed % 3 local w = ''
  for k = 0, len - 1 do seed = (seed * 75 + 74) % 65537 w = w .. string.char(97 + seed % 6) end
  m[w] = (m[w] or 0) + 1
end
local t, n = 0, 0
for key, c in pairs(m) do t = t + c * c + #key n = n + 1 end
result = t * 1000 + n)"},
    {"bytecode",  // a stack machine running a counting loop of 20,000 turns
     R"(var c, st, r, sp, pc, op;
c[0] = 0; c[1] = 0; c[2] = 2; c[3] = 0; c[4] = 0; c[5] = 0; c[6] = 2; c[7] = 1;
c[8] = 1; c[9] = 0; c[10] = 0; c[11] = 20000; c[12] = 7; c[13] = 36;
c[14] = 1; c[15] = 1; c[16] = 1; c[17] = 0; c[18] = 1; c[19] = 0; c[20] = 5; c[21] = 0; c[22] = 7;
c[23] = 6; c[24] = 3; c[25] = 2; c[26] = 1; c[27] = 1; c[28] = 0; c[29] = 0; c[30] = 1; c[31] = 3;
c[32] = 2; c[33] = 0; c[34] = 8; c[35] = 8; c[36] = 9;
r[0] = 0; r[1] = 0; st[0] = 0; sp = 0; pc = 0;
while (true) {
  op = c[pc];
  switch (op) {
    case 0: st[sp] = c[pc + 1]; sp += 1; pc += 2; break;
    case 1: st[sp] = r[c[pc + 1]]; sp += 1; pc += 2; break;
    case 2: sp -= 1; r[c[pc + 1]] = st[sp]; pc += 2; break;
    case 3: sp -= 1; st[sp - 1] += st[sp]; pc += 1; break;
    case 4: sp -= 1; st[sp - 1] -= st[sp]; pc += 1; break;
    case 5: sp -= 1; st[sp - 1] *= st[sp]; pc += 1; break;
    case 6: sp -= 1; st[sp - 1] = st[sp - 1] mod st[sp]; pc += 1; break;
    case 7: sp -= 2; if (st[sp] >= st[sp + 1]) pc = c[pc + 1]; else pc += 2; break;
    case 8: pc = c[pc + 1]; break;
    default: return r[1];
  }
})",
     R"(local c = {[0] = 0, 0, 2, 0, 0, 0, 2, 1, 1, 0, 0, 20000, 7, 36, 1, 1, 1, 0, 1, 0, 5, 0, 7,
  6, 3, 2, 1, 1, 0, 0, 1, 3, 2, 0, 8, 8, 9}
local st, r, sp, pc = {[0] = 0}, {[0] = 0, 0}, 0, 0
while true do
  local op = c[pc]
  if op == 0 then st[sp] = c[pc + 1] sp = sp + 1 pc = pc + 2
  elseif op == 1 then st[sp] = r[c[pc + 1]] sp = sp + 1 pc = pc + 2
  elseif op == 2 then sp = sp - 1 r[c[pc + 1]] = st[sp] pc = pc + 2
  elseif op == 3 then sp = sp - 1 st[sp - 1] = st[sp - 1] + st[sp] pc = pc + 1
  elseif op == 4 then sp = sp - 1 st[sp - 1] = st[sp - 1] - st[sp] pc = pc + 1
  elseif op == 5 then sp = sp - 1 st[sp - 1] = st[sp - 1] * st[sp] pc = pc + 1
  elseif op == 6 then sp = sp - 1 st[sp - 1] = st[sp - 1] % st[sp] pc = pc + 1
  elseif op == 7 then sp = sp - 2 if st[sp] >= st[sp + 1] then pc = c[pc + 1] else pc = pc + 2 end
  elseif op == 8 then pc = c[pc + 1]
  else break end
end
result = r[1])"},
    {"tak_args",  // tak on its arguments alone
     "return takr(21, 14, 7);",
     R"(local function tak(x, y, z) if y >= x then return z end
return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) end
result = tak(21, 14, 7))"},
    {"particles",  // 2,000 particles in arrays, 60 frames of fall, bounce and respawn
     R"(var n, px, py, vx, vy, life, i, f, t;
n = 2000;
for (i = 0; i < n; i += 1) {
  px[i] = 320; py[i] = 100 + i mod 50; vx[i] = ((i * 37) mod 21 - 10) / 4; vy[i] = -((i * 11) mod 9); life[i] = 20 + i mod 60;
}
for (f = 0; f < 60; f += 1) for (i = 0; i < n; i += 1) {
  vy[i] += 0.25; px[i] += vx[i]; py[i] += vy[i];
  if (py[i] > 480) { py[i] = 480; vy[i] *= -0.5; }
  if (px[i] < 0 || px[i] > 640) vx[i] = -vx[i];
  life[i] -= 1;
  if (life[i] <= 0) {
    px[i] = 320; py[i] = 100; vx[i] = ((i * 37 + f) mod 21 - 10) / 4; vy[i] = -((i * 11 + f) mod 9); life[i] = 40 + i mod 30;
  }
}
t = 0; for (i = 0; i < n; i += 1) t += px[i] + py[i] * 3;
return floor(t * 16);)",
     R"(local n, px, py, vx, vy, life = 2000, {}, {}, {}, {}, {}
for i = 0, n - 1 do
  px[i] = 320 py[i] = 100 + i % 50 vx[i] = ((i * 37) % 21 - 10) / 4 vy[i] = -((i * 11) % 9) life[i] = 20 + i % 60
end
for f = 0, 59 do for i = 0, n - 1 do
  vy[i] = vy[i] + 0.25 px[i] = px[i] + vx[i] py[i] = py[i] + vy[i]
  if py[i] > 480 then py[i] = 480 vy[i] = vy[i] * -0.5 end
  if px[i] < 0 or px[i] > 640 then vx[i] = -vx[i] end
  life[i] = life[i] - 1
  if life[i] <= 0 then
    px[i] = 320 py[i] = 100 vx[i] = ((i * 37 + f) % 21 - 10) / 4 vy[i] = -((i * 11 + f) % 9) life[i] = 40 + i % 30
  end
end end
local t = 0 for i = 0, n - 1 do t = t + px[i] + py[i] * 3 end
result = math.floor(t * 16))"},
    {"flood_fill",  // a 100 by 100 tile map with walls, filled from eight starts
     R"(var w, h, g, i, j, s, qh, qt, q, k, t, c, si;
w = 100; h = 100; t = 0;
for (s = 0; s < 8; s += 1) {
  for (i = 0; i < h; i += 1) for (j = 0; j < w; j += 1) {
    if (i == 0 || j == 0 || i == h - 1 || j == w - 1 || (i * 7 + j * 13 + s) mod 11 == 0) g[i, j] = 1; else g[i, j] = 0;
  }
  qh = 0; qt = 0; si = 1 + s * 3; c = 0;
  if (g[si, si] == 0) { g[si, si] = 2; q[qt] = si * w + si; qt += 1; }
  while (qh < qt) {
    k = q[qh]; qh += 1; i = k div w; j = k mod w; c += 1;
    if (g[i - 1, j] == 0) { g[i - 1, j] = 2; q[qt] = k - w; qt += 1; }
    if (g[i + 1, j] == 0) { g[i + 1, j] = 2; q[qt] = k + w; qt += 1; }
    if (g[i, j - 1] == 0) { g[i, j - 1] = 2; q[qt] = k - 1; qt += 1; }
    if (g[i, j + 1] == 0) { g[i, j + 1] = 2; q[qt] = k + 1; qt += 1; }
  }
  t += c * (s + 1);
}
return t;)",
     R"(local w, h, t, g, q = 100, 100, 0, {}, {}
for i = 0, h - 1 do g[i] = {} end
for s = 0, 7 do
  for i = 0, h - 1 do local row = g[i] for j = 0, w - 1 do
    if i == 0 or j == 0 or i == h - 1 or j == w - 1 or (i * 7 + j * 13 + s) % 11 == 0 then row[j] = 1 else row[j] = 0 end
  end end
  local qh, qt, si, c = 0, 0, 1 + s * 3, 0
  if g[si][si] == 0 then g[si][si] = 2 q[qt] = si * w + si qt = qt + 1 end
  while qh < qt do
    local k = q[qh] qh = qh + 1 local i, j = k // w, k % w c = c + 1
    if g[i - 1][j] == 0 then g[i - 1][j] = 2 q[qt] = k - w qt = qt + 1 end
    if g[i + 1][j] == 0 then g[i + 1][j] = 2 q[qt] = k + w qt = qt + 1 end
    if g[i][j - 1] == 0 then g[i][j - 1] = 2 q[qt] = k - 1 qt = qt + 1 end
    if g[i][j + 1] == 0 then g[i][j + 1] = 2 q[qt] = k + 1 qt = qt + 1 end
  end
  t = t + c * (s + 1)
end
result = t)"},
    {"step_event",  // 1,000 instances: a create event, 50 frames of step events, then `with (all)` sums them
     "var t; t = 0; with (all) t += px * 3 + py + hp * 7 + timer; return t;",
     R"(local objs = {}
for k = 0, 999 do objs[k + 1] = {x = (k * 37) % 640, y = (k * 53) % 480} end
local function create(o) o.px = o.x o.py = o.y o.vx = o.x % 7 - 3 o.vy = o.y % 5 - 2 o.hp = 100 o.timer = o.x % 30 + 1 end
local function step(o)
  o.px = o.px + o.vx o.py = o.py + o.vy
  if o.px < 0 or o.px > 640 then o.vx = -o.vx end
  if o.py < 0 or o.py > 480 then o.vy = -o.vy end
  o.timer = o.timer - 1
  if o.timer <= 0 then o.timer = 30 o.hp = o.hp - 1 if o.hp <= 0 then o.hp = 100 end end
end
for _, o in ipairs(objs) do create(o) end
for f = 1, 50 do for _, o in ipairs(objs) do step(o) end end
local t = 0 for _, o in ipairs(objs) do t = t + o.px * 3 + o.py + o.hp * 7 + o.timer end
result = t)",
     "px = x; py = y; vx = x mod 7 - 3; vy = y mod 5 - 2; hp = 100; timer = x mod 30 + 1;",
     "px += vx; py += vy; if (px < 0 || px > 640) vx = -vx; if (py < 0 || py > 480) vy = -vy; "
     "timer -= 1; if (timer <= 0) { timer = 30; hp -= 1; if (hp <= 0) hp = 100; }",
     1000, 50},
};
// Taken from the array's size, so a new entry is counted without a second edit. The eleven entries
// give 11, and both executors' wide benchmarks register the inclusive range 0 to kWideProgramCount
// - 1, here 0 to 10. The benchmark argument is therefore a position in the table: an entry put in
// the middle shifts the numbers of those after it, while one added at the end leaves them alone.
// sizeof does not evaluate its operand, which is why this can be constexpr although the table is
// only const; it has to stay below the table, where the array's length is known.
inline constexpr int kWideProgramCount = static_cast<int>(sizeof kWidePrograms / sizeof kWidePrograms[0]);

// Scripts the second set's programs call by name.
inline const Helper kWideHelpers[] = {
    {"sn_a", "return 1 / ((argument0 + argument1) * (argument0 + argument1 + 1) / 2 + argument0 + 1);"},
    {"sn_av",
     "var i, j, s, v, w; v = argument0; for (i = 0; i < argument1; i += 1) { s = 0; "
     "for (j = 0; j < argument1; j += 1) s += sn_a(i, j) * v[j]; w[i] = s; } return w;"},
    {"sn_atv",
     "var i, j, s, v, w; v = argument0; for (i = 0; i < argument1; i += 1) { s = 0; "
     "for (j = 0; j < argument1; j += 1) s += sn_a(j, i) * v[j]; w[i] = s; } return w;"},
    {"sn_atav", "return sn_atv(sn_av(argument0, argument1), argument1);"},
    {"bt_make",
     "var n; n = ds_list_create(); if (argument0 > 0) { ds_list_add(n, bt_make(argument0 - 1)); "
     "ds_list_add(n, bt_make(argument0 - 1)); } return n;"},
    {"bt_check",
     "if (ds_list_size(argument0) == 0) return 1; "
     "return 1 + bt_check(ds_list_find_value(argument0, 0)) + bt_check(ds_list_find_value(argument0, 1));"},
    {"bt_free",
     "if (ds_list_size(argument0) > 0) { bt_free(ds_list_find_value(argument0, 0)); "
     "bt_free(ds_list_find_value(argument0, 1)); } ds_list_destroy(argument0);"},
    {"takr",
     "if (argument1 >= argument0) return argument2; "
     "return takr(takr(argument0 - 1, argument1, argument2), takr(argument1 - 1, argument2, argument0), "
     "takr(argument2 - 1, argument0, argument1));"},
};

}  // namespace scriptbench
