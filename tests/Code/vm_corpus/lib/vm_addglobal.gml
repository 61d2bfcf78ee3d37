global.total += argument0;
exit;
global.total = -1;
