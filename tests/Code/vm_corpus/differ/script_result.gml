show_debug_message(string(vm_none()));
