// Built-ins that are members of the instance: written through their own store
// (speed and direction set the motion's parts and the other way round), in
// compound assignments, rounded to single precision, beside built-ins with no
// member of their own.
speed = 4; direction = 90;
show_debug_message(string(hspeed) + " " + string(vspeed));
direction += 90;
show_debug_message(string(round(hspeed * 1000)) + " " + string(round(vspeed * 1000)) + " " + string(direction));
direction = 400; hspeed *= 2;
show_debug_message(string(direction) + " " + string(round(speed * 1000)));
image_alpha = 0.3; image_alpha += 0.1; self.image_xscale -= 0.5;
show_debug_message(string(image_alpha * 1000000) + " " + string(image_xscale));
if (image_xscale < 1 && speed > 0) show_debug_message(string(instance_count * 0 + room_speed * 0 + depth));
