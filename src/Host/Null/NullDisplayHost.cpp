#include "Host/Null/NullDisplayHost.h"

NullDisplayHost& NullDisplayHost_Instance() {
  static NullDisplayHost host;
  return host;
}
