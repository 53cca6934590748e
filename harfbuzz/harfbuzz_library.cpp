/*
 * Fills two tables of function pointers from HarfBuzz's shared libraries at run time and hands out
 * pointers to them. Each accessor runs its loader once, and the loader looks up one symbol per
 * table entry, stopping at the first that is missing. The tables are function statics, so the
 * pointers stay valid and callers on several threads share them. The subset accessor goes through
 * the main one first, and both set a common flag that tests can read.
 */
#include "harfbuzz/harfbuzz_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace vekpage {

namespace {

// Atomic because accessors on different threads may set it at once. Nothing sets it back to false.
std::atomic<bool> asked_for{false};

// Sets `function` to the symbol `name` of `library`; false when it has none.
template <typename Function>
bool Load(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// The name serves twice, as the symbol's suffix and as the table's member: VEKPAGE_LOAD(library,
// f, shape) becomes Load(library, "hb_shape", (f).shape).
#define VEKPAGE_LOAD(library, table, name) Load(library, "hb_" #name, (table).name)

bool LoadHarfBuzz(HarfBuzzFunctions& f) {
  // RTLD_LOCAL: HarfBuzz's symbols stay out of the program's own scope.
  void* library = ::dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  // A missing symbol ends the chain and leaves the later entries null, so the table may be used
  // only when this returns true.
  return VEKPAGE_LOAD(library, f, blob_create) &&
         VEKPAGE_LOAD(library, f, blob_create_from_file_or_fail) &&
         VEKPAGE_LOAD(library, f, blob_destroy) &&
         VEKPAGE_LOAD(library, f, blob_get_data) &&
         VEKPAGE_LOAD(library, f, face_create) &&
         VEKPAGE_LOAD(library, f, face_destroy) &&
         VEKPAGE_LOAD(library, f, face_get_glyph_count) &&
         VEKPAGE_LOAD(library, f, face_reference_blob) &&
         VEKPAGE_LOAD(library, f, font_create) &&
         VEKPAGE_LOAD(library, f, font_destroy) &&
         VEKPAGE_LOAD(library, f, buffer_create) &&
         VEKPAGE_LOAD(library, f, buffer_destroy) &&
         VEKPAGE_LOAD(library, f, buffer_clear_contents) &&
         VEKPAGE_LOAD(library, f, buffer_add_utf32) &&
         VEKPAGE_LOAD(library, f, buffer_set_direction) &&
         VEKPAGE_LOAD(library, f, buffer_guess_segment_properties) &&
         VEKPAGE_LOAD(library, f, buffer_get_glyph_infos) &&
         VEKPAGE_LOAD(library, f, buffer_get_glyph_positions) &&
         VEKPAGE_LOAD(library, f, shape) && VEKPAGE_LOAD(library, f, set_add) &&
         VEKPAGE_LOAD(library, f, map_get);
}

bool LoadSubset(HarfBuzzSubsetFunctions& f) {
  void* library = ::dlopen("libharfbuzz-subset.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  return VEKPAGE_LOAD(library, f, subset_input_create_or_fail) &&
         VEKPAGE_LOAD(library, f, subset_input_destroy) &&
         VEKPAGE_LOAD(library, f, subset_input_glyph_set) &&
         VEKPAGE_LOAD(library, f, subset_input_set) &&
         VEKPAGE_LOAD(library, f, subset_input_set_flags) &&
         VEKPAGE_LOAD(library, f, subset_plan_create_or_fail) &&
         VEKPAGE_LOAD(library, f, subset_plan_destroy) &&
         VEKPAGE_LOAD(library, f, subset_plan_old_to_new_glyph_mapping) &&
         VEKPAGE_LOAD(library, f, subset_plan_execute_or_fail);
}

#undef VEKPAGE_LOAD

}  // namespace

const HarfBuzzFunctions* TheHarfBuzz() {
  // Set before the load is tried, so a failed load counts as asked for too.
  asked_for = true;
  static HarfBuzzFunctions functions{};
  static std::once_flag once;
  static bool loaded = false;
  // Threads that arrive during the load wait here, so `loaded` and the table are complete before
  // they are read below.
  std::call_once(once, [] { loaded = LoadHarfBuzz(functions); });
  return loaded ? &functions : nullptr;
}

const HarfBuzzSubsetFunctions* TheHarfBuzzSubset() {
  asked_for = true;
  static HarfBuzzSubsetFunctions functions{};
  static std::once_flag once;
  static bool loaded = false;
  // The subset table has no blob, face, set or map functions, so it is of use only beside the main
  // table; a non-null result means that both are loaded.
  std::call_once(once,
                 [] { loaded = TheHarfBuzz() != nullptr && LoadSubset(functions); });
  return loaded ? &functions : nullptr;
}

bool HarfBuzzWasAskedFor() { return asked_for; }

}  // namespace vekpage
