// PROJ, loaded when a native grid first needs it rather than with the program: most runs place no
// point on a map, and PROJ brings a dozen libraries (SQLite, TIFF, JPEG, WebP) to every start.
#pragma once

#include <proj.h>

namespace kelvora {

// The calls of PROJ the program makes, from the library the program was built with.
struct ProjLibrary {
  decltype(&proj_context_create) context_create;
  decltype(&proj_context_set_enable_network) context_set_enable_network;
  decltype(&proj_log_level) log_level;
  decltype(&proj_create) create;
  decltype(&proj_clone) clone;
  decltype(&proj_context_errno) context_errno;
  decltype(&proj_context_errno_string) context_errno_string;
  decltype(&proj_context_destroy) context_destroy;
  decltype(&proj_destroy) destroy;
  decltype(&proj_trans_generic) trans_generic;
  decltype(&proj_errno_reset) errno_reset;
};

// The library, loaded on the first call and kept. Throws a Failure with status 1 when it cannot be
// loaded or lacks one of the calls.
const ProjLibrary& proj_library();

}  // namespace kelvora
