// Lists of plain texts (rows numbered from 0) and the charge and top-up
// choices built on them.
#include <cstring>
#include <iterator>

#include "ui_menu.h"
#include "ui_menu_texts.h"
#include "ui_page.h"

using namespace ui;
namespace t = ui::text;

namespace {

// A text array with its length, so one value can be handed to menuShowSubMenu; the 8-bit count
// matches the count that call takes.
struct TextList {
  const char* const* texts;
  uint8_t count;
};
// N is read from the array type, so a list's count cannot drift from its array when texts are
// added or removed.
template <size_t N>
constexpr TextList list(const char* const (&texts)[N]) {
  return {texts, static_cast<uint8_t>(N)};
}

constexpr const char* kChargeKinds[] = {t::kChargeDirectBuy, t::kChargeVoucherCode};
constexpr const char* kOperators[] = {t::kOperatorFirst, t::kOperatorSecond, t::kOperatorThird};

// Voucher amounts by operator.
constexpr const char* kVoucherFirst[] = {t::kVoucher50k, t::kVoucher100k, t::kVoucher200k, t::kVoucher500k,
                                       t::kVoucher1m};
constexpr const char* kVoucherSecond[] = {t::kVoucher50k, t::kVoucher100k, t::kVoucher200k};
constexpr const char* kVoucherThird[] = {t::kVoucher20k, t::kVoucher50k, t::kVoucher100k, t::kVoucher200k,
                                           t::kVoucher500kTight};
// Indexed by the operator row (0 to 2, in kOperators order), so this order must follow kOperators;
// validOperator keeps the index in range.
constexpr TextList kVoucherLists[] = {list(kVoucherFirst), list(kVoucherSecond), list(kVoucherThird)};

// Top-up kinds by operator.
constexpr const char* kKindsFirst[] = {t::kChargeNormal};
constexpr const char* kKindsSecond[] = {t::kChargeNormal, t::kChargeAmazing};
constexpr const char* kKindsThird[] = {t::kChargeNormal, t::kChargeExciting};
// Same operator order; the first operator offers only the normal kind, so its kind menu yields row
// 0 or -1.
constexpr TextList kKindLists[] = {list(kKindsFirst), list(kKindsSecond), list(kKindsThird)};

// Top-up amounts by operator and kind.
constexpr const char* kTopupFirst[] = {t::kTopup50k, t::kTopup100k, t::kTopup200k, t::kTopup500k, t::kTopup1m};
// Shared by the second and third operators for the normal kind; the first operator gets
// kTopupFirst whichever kind was chosen.
constexpr const char* kTopupNormal[] = {t::kTopup10k,  t::kTopup20k,  t::kTopup50k, t::kTopup100k,
                                        t::kTopup200k, t::kTopup500k, t::kTopup1m};
constexpr const char* kTopupSecondSpecial[] = {t::kTopup50k, t::kTopup100k, t::kTopup200k};
constexpr const char* kTopupThirdSpecial[] = {t::kTopup20k,  t::kTopup50k,  t::kTopup100k,
                                                t::kTopup200k, t::kTopup500k, t::kTopup1m};

// Three bytes with the terminator; menuShowTopupMenu copies all three and menuAmountTopup compares
// all three, so the caller's chargeType buffer needs at least 3 bytes.
constexpr char kChargeTypeNormal[] = "01";
constexpr char kChargeTypeSpecial[] = "02";

// Operator rows 0 to 2 are the bounds of kOperators, kVoucherLists and kKindLists.
bool validOperator(int op) { return op >= 0 && op < 3; }

// Runs a list and gives the chosen row, -1 when none.
int choose(const char* title, const TextList& l) {
  // menuShowSubMenu writes -1 for any outcome other than a choice, and on a choice the row id,
  // which menuGetSubMenu sets to the row index.
  MenuEventId id = -1;
  menuShowSubMenu(title, l.texts, l.count, &id);
  return id;
}

}  // namespace

// Builds zeroed rows whose id is the text's index, each title cut to fit by copyText; *rows stays
// null for no texts or a failed allocation, and a non-null result is freed with
// dmgBasic_FreeMemory by the caller.
extern "C" void menuGetSubMenu(const char* const* texts, MenuRow** rows, uint8_t count) {
  *rows = nullptr;
  if (count == 0 || !texts) return;
  auto* out = static_cast<MenuRow*>(dmgBasic_AllocateMemory(static_cast<uint32_t>(count * sizeof(MenuRow))));
  if (!out) return;
  std::memset(out, 0, count * sizeof(MenuRow));
  for (uint8_t i = 0; i < count; ++i) {
    copyText(out[i].title, sizeof out[i].title, texts[i]);
    out[i].id = i;
  }
  *rows = out;
}

extern "C" uint8_t menuShowSubMenu(const char* title, const char* const* texts, uint8_t count,
                                   MenuEventId* outId) {
  MenuRow* rows = nullptr;
  menuGetSubMenu(texts, &rows, count);
  // Without rows (none given, or none allocated) the engine leaves as Esc.
  uint8_t r = menuShowMenu(title, rows ? count : 0, rows, outId);
  // Makes -1 the single answer for Esc, Back, time-out or no rows, which choose and its callers
  // test with < 0.
  if (r != UI_MENU_CHOSEN && outId) *outId = -1;
  dmgBasic_FreeMemory(rows);
  return r;
}

extern "C" uint8_t menuCustomerChargeMenu(MenuEventId* outId) {
  MenuEventId row = -1;
  uint8_t r = menuShowSubMenu(t::kMenuCharge, kChargeKinds, static_cast<uint8_t>(std::size(kChargeKinds)), &row);
  // Row 0 becomes id 100 and row 1 becomes id 101; any other outcome, such as Esc leaving row at
  // -1, gives -1.
  if (outId) *outId = row == 0 ? 100 : row == 1 ? 101 : -1;
  return r;
}

extern "C" void menuOperatorCharge(int* index) { *index = choose(t::kOperatorTitle, list(kOperators)); }

extern "C" void menuOperatorTopup(int* index) { *index = choose(t::kOperatorTitle, list(kOperators)); }

// *index carries the operator in and the amount row out, -1 for an operator outside 0 to 2 or for
// no choice; *op is written only for a valid operator.
extern "C" void menuAmountCharge(int* index, int* op) {
  int o = *index;
  if (!validOperator(o)) {
    *index = -1;
    return;
  }
  *index = choose(t::kChargeAmountTitle, kVoucherLists[o]);
  *op = o;
}

// Asks for the operator, then the amount; returns 1 with *amountIndex and *op set, or 0 when
// either step is left, with *amountIndex untouched.
extern "C" int menuShowChargeMenu(int* amountIndex, int* op) {
  int o = -1;
  menuOperatorCharge(&o);
  if (o < 0) return 0;
  int index = o;
  menuAmountCharge(&index, op);
  if (index < 0) return 0;
  *amountIndex = index;
  return 1;
}

extern "C" int menuChargeType(int op) {
  if (!validOperator(op)) return -1;
  return choose(t::kChargeKindTitle, kKindLists[op]);
}

extern "C" int menuAmountTopup(int op, int* outOp, const char* chargeType) {
  if (!validOperator(op)) return -1;
  // Three bytes are compared, terminator included, so only exactly "02" counts as special; a null
  // chargeType means normal.
  bool special = chargeType && std::strncmp(chargeType, kChargeTypeSpecial, 3) == 0;
  // Example: op 1 with "02" shows kTopupSecondSpecial (3 rows), op 2 with "01" shows kTopupNormal
  // (7 rows), and op 0 always shows kTopupFirst.
  TextList l = list(kTopupFirst);
  if (op == 1) l = special ? list(kTopupSecondSpecial) : list(kTopupNormal);
  if (op == 2) l = special ? list(kTopupThirdSpecial) : list(kTopupNormal);
  if (outOp) *outOp = op;
  return choose(t::kChargeAmountTitle, l);
}

extern "C" int menuShowTopupMenu(char* chargeType, int* amountIndex, int* op) {
  int o = -1;
  menuOperatorTopup(&o);
  if (o < 0) return 0;
  int kind = menuChargeType(o);
  if (kind < 0) return 0;
  // Kind row 0 is normal and any other row special; the code is written before the amount is
  // asked, so it stays in chargeType even when the amount step then returns 0.
  std::memcpy(chargeType, kind == 0 ? kChargeTypeNormal : kChargeTypeSpecial, 3);
  int index = menuAmountTopup(o, op, chargeType);
  if (index < 0) return 0;
  *amountIndex = index;
  return 1;
}
