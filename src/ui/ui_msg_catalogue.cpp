// The catalogue's two tables, built from ui_msg_catalogue.def.in. Lengths and
// order are checked at compile time, so a text that outgrows its field or an
// id out of order never builds.
#include "ui_msg_catalogue.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// Lets entries in the def file write UI_NO for a box field the entry leaves alone.
#define UI_NO nullptr

// Each table includes the def file with the other table's macros defined empty, so each entry
// lands in exactly one table, in file order.
constexpr UiLabelRow kLabels[] = {
#define UI_LABEL(id, name, text) {id, text, text},
#define UI_LABEL2(id, name, text, shortText) {id, text, shortText},
#define UI_LABEL_NONE(id, name) {id, nullptr, nullptr},
#define UI_BOX(id, name, title, l1, l2, l3)
#include "ui_msg_catalogue.def"
#undef UI_LABEL
#undef UI_LABEL2
#undef UI_LABEL_NONE
#undef UI_BOX
};

constexpr UiBoxRow kBoxes[] = {
#define UI_LABEL(id, name, text)
#define UI_LABEL2(id, name, text, shortText)
#define UI_LABEL_NONE(id, name)
#define UI_BOX(id, name, title, l1, l2, l3) {id, {title, l1, l2, l3}},
#include "ui_msg_catalogue.def"
#undef UI_LABEL
#undef UI_LABEL2
#undef UI_LABEL_NONE
#undef UI_BOX
};

#undef UI_NO

// A null field counts as length 0, so it passes the fit checks.
constexpr size_t len(const char* s) { return s ? std::string_view(s).size() : 0; }

constexpr bool labelsFit() {
  for (const auto& r : kLabels)
    if (len(r.text) > kUiLabelMax || len(r.textNoPrinter) > kUiLabelMax) return false;
  return true;
}
constexpr bool boxesFit() {
  for (const auto& r : kBoxes)
    for (const char* f : r.field)
      if (len(f) > kUiBoxLineMax) return false;
  return true;
}
template <typename Row, size_t N>
constexpr bool sortedUnique(const Row (&rows)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (rows[i - 1].id >= rows[i].id) return false;
  return true;
}

static_assert(labelsFit(), "a label text is longer than 30 characters");
static_assert(boxesFit(), "a message-box line is longer than 31 characters");
static_assert(sortedUnique(kLabels), "label ids must be ascending");
static_assert(sortedUnique(kBoxes), "message-box ids must be ascending");
// These counts fix the table sizes; adding or removing an entry in the def file means changing the
// number here too.
static_assert(std::size(kLabels) == 202, "label table");
static_assert(std::size(kBoxes) == 142, "message-box table");

template <typename Row, size_t N>
const Row* find(const Row (&rows)[N], int32_t id) {
  const Row* end = rows + N;
  // Binary search, valid only because the ascending check above holds. Example with ids 5, 9, 12:
  // id 9 lands on 9 and is found; id 10 lands on 12 and gives nullptr.
  const Row* it = std::lower_bound(rows, end, id, [](const Row& r, int32_t v) { return r.id < v; });
  return it != end && it->id == id ? it : nullptr;
}

}  // namespace

const UiLabelRow* uiCatalogueFindLabel(int32_t id) { return find(kLabels, id); }
const UiBoxRow* uiCatalogueFindBox(int32_t id) { return find(kBoxes, id); }

const UiLabelRow* uiCatalogueLabels(size_t* count) {
  *count = std::size(kLabels);
  return kLabels;
}
const UiBoxRow* uiCatalogueBoxes(size_t* count) {
  *count = std::size(kBoxes);
  return kBoxes;
}
