// Persian texts of the receipts in Windows-1256, built from
// trn_receipt_texts.def.in.
#pragma once

namespace trn::text {
#define TRN_TEXT(name, text) inline constexpr char name[] = text;
#include "trn_receipt_texts.def"
#undef TRN_TEXT
}  // namespace trn::text
