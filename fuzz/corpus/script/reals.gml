var p, q2;
p = 1.5; q2 = 0.25;
show_debug_message(string(p + q2) + " " + string(p - q2) + " " + string(p * q2) + " " + string(p / q2));
show_debug_message(string(p mod 0.4) + " " + string(7.9 div 2.5) + " " + string(7 div p));
show_debug_message(string_format(p / 3, 0, 10));
show_debug_message(string(p > q2) + string(p < q2) + string(-p));
p = 100000000000000000000; show_debug_message(string(p * 10));
q2 = 0.1; show_debug_message(string(q2 * 3));
