#ifndef VEKPAGE_HARFBUZZ_HARFBUZZ_LIBRARY_H_
#define VEKPAGE_HARFBUZZ_HARFBUZZ_LIBRARY_H_

// The functions of HarfBuzz (libharfbuzz.so.0) and of its subsetter
// (libharfbuzz-subset.so.0) that vekpage calls, loaded with dlopen when a
// run first needs them instead of linked into the programs: loading
// HarfBuzz and what it brings (GLib, Graphite, FreeType) costs every start
// milliseconds, and a run of text that needs no shaping in a face with
// TrueType outlines (our own subsetter embeds those) needs none of it.
// Internal to shaping/ and to this folder's subsetter.

#include <hb-subset.h>
#include <hb.h>

namespace vekpage {

struct HarfBuzzFunctions {
  decltype(&hb_blob_create) blob_create;
  decltype(&hb_blob_create_from_file_or_fail) blob_create_from_file_or_fail;
  decltype(&hb_blob_destroy) blob_destroy;
  decltype(&hb_blob_get_data) blob_get_data;
  decltype(&hb_face_create) face_create;
  decltype(&hb_face_destroy) face_destroy;
  decltype(&hb_face_get_glyph_count) face_get_glyph_count;
  decltype(&hb_face_reference_blob) face_reference_blob;
  decltype(&hb_font_create) font_create;
  decltype(&hb_font_destroy) font_destroy;
  decltype(&hb_buffer_create) buffer_create;
  decltype(&hb_buffer_destroy) buffer_destroy;
  decltype(&hb_buffer_clear_contents) buffer_clear_contents;
  decltype(&hb_buffer_add_utf32) buffer_add_utf32;
  decltype(&hb_buffer_set_direction) buffer_set_direction;
  decltype(&hb_buffer_guess_segment_properties) buffer_guess_segment_properties;
  decltype(&hb_buffer_get_glyph_infos) buffer_get_glyph_infos;
  decltype(&hb_buffer_get_glyph_positions) buffer_get_glyph_positions;
  decltype(&hb_shape) shape;
  decltype(&hb_set_add) set_add;
  decltype(&hb_map_get) map_get;
};

struct HarfBuzzSubsetFunctions {
  decltype(&hb_subset_input_create_or_fail) subset_input_create_or_fail;
  decltype(&hb_subset_input_destroy) subset_input_destroy;
  decltype(&hb_subset_input_glyph_set) subset_input_glyph_set;
  decltype(&hb_subset_input_set) subset_input_set;
  decltype(&hb_subset_input_set_flags) subset_input_set_flags;
  decltype(&hb_subset_plan_create_or_fail) subset_plan_create_or_fail;
  decltype(&hb_subset_plan_destroy) subset_plan_destroy;
  decltype(&hb_subset_plan_old_to_new_glyph_mapping) subset_plan_old_to_new_glyph_mapping;
  decltype(&hb_subset_plan_execute_or_fail) subset_plan_execute_or_fail;
};

// HarfBuzz's functions, loaded at the first call (thread-safe, once) and
// kept for the life of the process; null, at this call and every later
// one, when the library cannot be loaded or lacks one of them.
const HarfBuzzFunctions* TheHarfBuzz();

// The same for the subsetter's library (which loads HarfBuzz's too).
const HarfBuzzSubsetFunctions* TheHarfBuzzSubset();

// True once TheHarfBuzz or TheHarfBuzzSubset has been called: for tests
// that check that a run leaves HarfBuzz alone.
bool HarfBuzzWasAskedFor();

}  // namespace vekpage

#endif  // VEKPAGE_HARFBUZZ_HARFBUZZ_LIBRARY_H_
