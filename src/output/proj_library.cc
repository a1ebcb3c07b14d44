// PROJ loaded by dlopen, by the name of the library the program was linked against at build time.
#include "output/proj_library.h"

#include <dlfcn.h>

#include <string>

#include "model/failure.h"

namespace kelvora {
namespace {

// Where dlopen leaves its reason, or a word for none.
std::string loader_reason() {
  const char* reason = dlerror();
  return reason ? reason : "unknown reason";
}

template <typename Call>
void bind(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  if (!call) {
    throw Failure::error("kelvora: cannot load PROJ: " + loader_reason() + "\n");
  }
}

ProjLibrary loaded() {
  // Kept for the rest of the run: PROJ's contexts live as long as the projections.
  void* library = dlopen(KELVORA_PROJ_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) throw Failure::error("kelvora: cannot load PROJ: " + loader_reason() + "\n");
  ProjLibrary proj{};
  bind(library, "proj_context_create", proj.context_create);
  bind(library, "proj_context_set_enable_network", proj.context_set_enable_network);
  bind(library, "proj_log_level", proj.log_level);
  bind(library, "proj_create", proj.create);
  bind(library, "proj_clone", proj.clone);
  bind(library, "proj_context_errno", proj.context_errno);
  bind(library, "proj_context_errno_string", proj.context_errno_string);
  bind(library, "proj_context_destroy", proj.context_destroy);
  bind(library, "proj_destroy", proj.destroy);
  bind(library, "proj_trans_generic", proj.trans_generic);
  bind(library, "proj_errno_reset", proj.errno_reset);
  return proj;
}

}  // namespace

const ProjLibrary& proj_library() {
  static const ProjLibrary proj = loaded();
  return proj;
}

}  // namespace kelvora
