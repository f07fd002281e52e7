// The message catalogue as data: the label table and the message-box table,
// both sorted by id, texts in Windows-1256. The public calls over them are in
// ui_msg.h; tests read the rows directly.
#ifndef POSVANE_UI_MSG_CATALOGUE_H
#define POSVANE_UI_MSG_CATALOGUE_H

#include <cstddef>
#include <cstdint>

constexpr size_t kUiLabelMax = 30;  // characters of a label text
constexpr size_t kUiBoxLineMax = 31;  // characters of a box title or line

struct UiLabelRow {
  int32_t id;
  const char* text;           // nullptr: present without text
  const char* textNoPrinter;  // text on a terminal without a printer
};

struct UiBoxRow {
  int32_t id;
  const char* field[4];  // title, lines 1 to 3; nullptr: the entry leaves it alone
};

const UiLabelRow* uiCatalogueFindLabel(int32_t id);
const UiBoxRow* uiCatalogueFindBox(int32_t id);
// The whole tables, in id order.
const UiLabelRow* uiCatalogueLabels(size_t* count);
const UiBoxRow* uiCatalogueBoxes(size_t* count);

#endif
