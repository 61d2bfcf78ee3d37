/*
 * Keeps one shared windowless display host, built on first use.
 */
#include "Host/Null/NullDisplayHost.h"

NullDisplayHost& NullDisplayHost_Instance() {
  static NullDisplayHost host;
  return host;
}

IDisplayHost& HostDisplay_Null() { return NullDisplayHost_Instance(); }
