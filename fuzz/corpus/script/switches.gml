var i, out, s;
out = "";
for (i = 0; i < 6; i += 1) {
  switch (i) {
    case 1: out += "a";
    case 2: out += "b"; break;
    case 3: continue;
    case 4:
    case 5: out += "c"; break;
    default: out += "d";
  }
  out += string(i);
}
show_debug_message(out);
s = "two";
switch (s) { case "one": show_debug_message("1"); break; case "two": show_debug_message("2"); case "three": show_debug_message("3"); }
switch (2) { case 1: show_debug_message("x"); case 2: }
switch (9) { default: show_debug_message("def"); break; case 9: show_debug_message("nine"); }
i = 3; switch (i + 1) { case i: show_debug_message("i"); break; case i + 1: show_debug_message("i+1"); break; }
show_debug_message("end");
