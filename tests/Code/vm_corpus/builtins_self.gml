// The instance's built-in variables read and written beside its own variables
// (their reads and writes must leave the instance variables' nodes valid).
var i;
x = 0; y = 0; hspeed = 3; px = 1;
for (i = 0; i < 500; i += 1) {
  x += hspeed;
  px += 1;
  if (x > 640) x -= 640;
  y = x * 0.5 + px;
  self.y += 0.25;
}
show_debug_message(string(x) + " " + string(y) + " " + string(px));
// Position is held in single precision: a write rounds it.
x = 0.1;
show_debug_message(string(x * 1000000000));
image_speed = 0;
image_index = 2.5;
depth = -3;
show_debug_message(string(image_index) + " " + string(depth) + " " + string(object_index));
argument0 = 7;
show_debug_message(string(argument0 + 1));
with (self) { x = 11; y += x; }
show_debug_message(string(x) + " " + string(y));
