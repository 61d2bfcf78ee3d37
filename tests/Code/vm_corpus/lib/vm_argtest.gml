// Two arguments compared, then a computation of them and a local returned.
var k;
k = 3;
if (argument1 >= argument0) return argument2;
if (argument0 - argument1 > k && argument2 != argument1) return -(argument0 * k - argument2 / 4);
return (argument0 mod k) * 10 + argument1 / argument2;
