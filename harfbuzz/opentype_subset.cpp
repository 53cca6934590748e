/*
 * Cuts a font down to chosen glyphs by passing it through HarfBuzz's objects in turn: blob, face,
 * subset input, plan, new face and finally bytes copied into a string. The plan also yields the
 * old-to-new glyph numbers. Each object is released as soon as the next one no longer needs it,
 * and early returns release what is held by then.
 */
#include "harfbuzz/opentype_subset.h"

#include <new>

#include "harfbuzz/harfbuzz_library.h"

namespace vekpage {

std::string SubsetWithHarfBuzz(std::string_view font, int index,
                               const std::vector<unsigned>& glyphs, bool keep_numbers,
                               std::vector<std::uint16_t>& new_ids) {
  new_ids.clear();
  const HarfBuzzFunctions* hb = TheHarfBuzz();
  const HarfBuzzSubsetFunctions* sub = TheHarfBuzzSubset();
  if (hb == nullptr || sub == nullptr) return {};
  // READONLY mode makes no copy, so the bytes of `font` must stay in place until the face is gone.
  // The face keeps its own reference to the blob, which is why ours can be dropped right after.
  hb_blob_t* blob = hb->blob_create(font.data(), static_cast<unsigned>(font.size()),
                                    HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb->face_create(blob, static_cast<unsigned>(index));
  hb->blob_destroy(blob);
  // Face creation does not return null for bytes that are no font; a glyph count of zero shows it
  // instead.
  if (hb->face_get_glyph_count(face) == 0) {
    hb->face_destroy(face);
    return {};
  }
  hb_subset_input_t* input = sub->subset_input_create_or_fail();
  if (input == nullptr) {
    hb->face_destroy(face);
    throw std::bad_alloc();
  }
  // This set belongs to `input` and is not destroyed separately.
  hb_set_t* set = sub->subset_input_glyph_set(input);
  for (unsigned g : glyphs) hb->set_add(set, g);
  // A PDF shows glyphs by number: the tables that choose glyphs for text
  // (and make the subsetter add every glyph they can reach) are no use in
  // it, and leaving them out makes the subset smaller and faster to make.
  hb_set_t* drop = sub->subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                             HB_TAG('G', 'D', 'E', 'F'), HB_TAG('B', 'A', 'S', 'E'),
                             HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
                             HB_TAG('k', 'e', 'r', 'n'), HB_TAG('m', 'o', 'r', 'x')}) {
    hb->set_add(drop, tag);
  }
  // The first flag keeps the outline of glyph 0. With RETAIN_GIDS glyphs 0, 5, 40, 41 keep those
  // numbers; without it they become 0, 1, 2, 3.
  sub->subset_input_set_flags(
      input,
      HB_SUBSET_FLAGS_NOTDEF_OUTLINE | (keep_numbers ? HB_SUBSET_FLAGS_RETAIN_GIDS : 0));
  hb_subset_plan_t* plan = sub->subset_plan_create_or_fail(face, input);
  sub->subset_input_destroy(input);
  if (plan == nullptr) {
    hb->face_destroy(face);
    return {};
  }
  new_ids.assign(glyphs.size(), 0);
  // The map belongs to the plan, so it must be read before the plan is destroyed.
  const hb_map_t* map = sub->subset_plan_old_to_new_glyph_mapping(plan);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const hb_codepoint_t n = hb->map_get(map, glyphs[i]);
    // A glyph that the plan does not map gets 0, the number of .notdef.
    new_ids[i] = n == HB_MAP_VALUE_INVALID ? 0 : static_cast<std::uint16_t>(n);
  }
  hb_face_t* subset = sub->subset_plan_execute_or_fail(plan);
  sub->subset_plan_destroy(plan);
  hb->face_destroy(face);
  // `new_ids` is already filled here, so the empty string is what tells of the failure.
  if (subset == nullptr) return {};
  hb_blob_t* out = hb->face_reference_blob(subset);
  hb->face_destroy(subset);
  unsigned length = 0;
  const char* data = hb->blob_get_data(out, &length);
  // Copied because `data` points into the blob, which is released next.
  std::string program(data == nullptr ? "" : std::string(data, length));
  hb->blob_destroy(out);
  return program;
}

}  // namespace vekpage
