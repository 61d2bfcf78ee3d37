// An argument met by a constant: each comparison and its branch, the results
// pushed, and a loop that counts an argument down past the message pump.
var r;
r = "";
if (argument0 < 2) r += "lt ";
if (argument0 <= 2) r += "le ";
if (argument0 == 2) r += "eq ";
if (argument0 != 2) r += "ne ";
if (argument0 >= 2) r += "ge ";
if (argument0 > 2) r += "gt ";
if (argument0 < -1) r += "neg ";
r += string(argument0 + 3) + " " + string(argument0 - 3) + " " + string(argument0 * 3) + " " + string(argument1 - 1);
argument1 = 0;
while (argument2 > 0) { argument2 -= 1; argument1 += 1; }
return r + " " + string(argument1) + " " + string(argument2);
