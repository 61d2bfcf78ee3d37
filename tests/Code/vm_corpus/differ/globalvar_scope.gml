global.gvn = 100;
self.gvn = 7;
gvn = 1;
globalvar gvn;
gvn += 50;
show_debug_message(string(self.gvn) + " " + string(global.gvn));
