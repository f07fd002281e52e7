// The fields the transaction records share (C++ only), and one copy between
// any two of them: the receipt record, the log record, the record of an
// unfinished transaction, and an exchange (its request and response) as the
// source they are all filled from.
//
// A copy takes every field both sides have; what a copy does differently is
// named where it is made, as an exception followed by its own assignment.
#pragma once
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "trn_field_copy.h"
#include "trn_file_records.h"
#include "trn_records.h"

namespace trnfiles {

enum class Field {
  Type,
  Pan,  // masked wherever it is copied to
  Amount,
  Text1,
  Text2,
  BillId,
  PaymentId,
  CustomerMobile,
  OperatorCode,
  ChargeKind,
  Rrn,
  ApprovalCode,
  ResponseCode,
  Stan,
  Date,
  Time,
  ResponseAmount,
  ChargePin,
  ChargePinLen,
  ChargeSerial,
  CashRegister,
};

template <Field F>
using Tag = std::integral_constant<Field, F>;

// A multi-byte integer of a packed record, which may sit at any address: it
// is read and written as bytes, never through a reference. (Byte members and
// text arrays need no such care.)
template <class T, class R>
struct PackedInt {
  using type = T;
  R* record;
  size_t offset;
  T get() const {
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(record) + offset, sizeof v);
    return v;
  }
  void set(T v) const { std::memcpy(reinterpret_cast<unsigned char*>(record) + offset, &v, sizeof v); }
};
template <class T, class R>
PackedInt<T, R> packedInt(R& r, size_t offset) {
  return {&r, offset};
}

template <class T>
struct IsPackedInt : std::false_type {};
template <class T, class R>
struct IsPackedInt<PackedInt<T, R>> : std::true_type {};

template <class T>
T valueOf(const T& v) {
  return v;
}
template <class T, class R>
T valueOf(const PackedInt<T, R>& p) {
  return p.get();
}

// One transaction's request and response, seen as a record.
struct Exchange {
  const TrnRequest& request;
  const TrnResponse& response;
};

// Each record's members by field: fn(Tag<field>, member) for each field the
// record has. One list a record; the copy below pairs them by field.
template <class R>
struct Fields;

template <>
struct Fields<TrnReceiptInfo> {
  using Rec = TrnReceiptInfo;
  template <class R, class Fn>
  static void each(R& r, Fn&& fn) {
    fn(Tag<Field::Type>{}, r.byType);
    fn(Tag<Field::Pan>{}, r.szMaskedPan);
    fn(Tag<Field::Amount>{}, r.szAmount);
    fn(Tag<Field::Text1>{}, r.szText1);
    fn(Tag<Field::Text2>{}, r.szText2);
    fn(Tag<Field::BillId>{}, r.szBillId);
    fn(Tag<Field::PaymentId>{}, r.szPaymentId);
    fn(Tag<Field::CustomerMobile>{}, r.szCustomerMobile);
    fn(Tag<Field::OperatorCode>{}, r.szOperatorCode);
    fn(Tag<Field::ChargeKind>{}, r.szChargeKind);
    fn(Tag<Field::Rrn>{}, r.szRrn);
    fn(Tag<Field::ApprovalCode>{}, r.szApprovalCode);
    fn(Tag<Field::ResponseCode>{}, r.byResponseCode);
    fn(Tag<Field::Stan>{}, packedInt<decltype(Rec::dwStan)>(r, offsetof(Rec, dwStan)));
    fn(Tag<Field::Date>{}, r.szDate);
    fn(Tag<Field::Time>{}, r.szTime);
    fn(Tag<Field::ResponseAmount>{}, r.szResponseAmount);
    fn(Tag<Field::ChargePin>{}, r.szChargePin);
    fn(Tag<Field::ChargePinLen>{}, packedInt<decltype(Rec::wChargePinLen)>(r, offsetof(Rec, wChargePinLen)));
    fn(Tag<Field::ChargeSerial>{}, r.szChargeSerial);
    fn(Tag<Field::CashRegister>{}, r.byCashRegister);
  }
};

template <>
struct Fields<TrnLogRecord> {
  using Rec = TrnLogRecord;
  template <class R, class Fn>
  static void each(R& r, Fn&& fn) {
    fn(Tag<Field::Type>{}, r.byType);
    fn(Tag<Field::Pan>{}, r.szMaskedPan);
    fn(Tag<Field::Amount>{}, r.szAmount);
    fn(Tag<Field::Text1>{}, r.szText1);
    fn(Tag<Field::BillId>{}, r.szBillId);
    fn(Tag<Field::PaymentId>{}, r.szPaymentId);
    fn(Tag<Field::CustomerMobile>{}, r.szCustomerMobile);
    fn(Tag<Field::Stan>{}, packedInt<decltype(Rec::dwStan)>(r, offsetof(Rec, dwStan)));
    fn(Tag<Field::Date>{}, r.szDate);
    fn(Tag<Field::Time>{}, r.szTime);
    fn(Tag<Field::Rrn>{}, r.szRrn);
    fn(Tag<Field::ApprovalCode>{}, r.szApprovalCode);
    fn(Tag<Field::ResponseCode>{}, r.byResponseCode);
    fn(Tag<Field::OperatorCode>{}, r.szOperatorCode);
    fn(Tag<Field::ChargeSerial>{}, r.szChargeSerial);
    fn(Tag<Field::ChargeKind>{}, r.szChargeKind);
    fn(Tag<Field::CashRegister>{}, r.byCashRegister);
  }
};

template <>
struct Fields<UnsuccTrnRecord> {
  using Rec = UnsuccTrnRecord;
  template <class R, class Fn>
  static void each(R& r, Fn&& fn) {
    fn(Tag<Field::Date>{}, r.szDate);
    fn(Tag<Field::Time>{}, r.szTime);
    fn(Tag<Field::Pan>{}, r.szPan);
    fn(Tag<Field::ResponseCode>{}, r.byResponseCode);
    fn(Tag<Field::Type>{}, r.byType);
    fn(Tag<Field::Rrn>{}, r.szRrn);
    fn(Tag<Field::Stan>{}, packedInt<decltype(Rec::dwStan)>(r, offsetof(Rec, dwStan)));
    fn(Tag<Field::BillId>{}, r.szBillId);
    fn(Tag<Field::PaymentId>{}, r.szPaymentId);
    fn(Tag<Field::OperatorCode>{}, r.szOperatorCode);
    fn(Tag<Field::ChargeKind>{}, r.szChargeKind);
    fn(Tag<Field::CustomerMobile>{}, r.szCustomerMobile);
  }
};

// An exchange: what the request asked and what the response answered.
template <>
struct Fields<Exchange> {
  template <class Fn>
  static void each(const Exchange& e, Fn&& fn) {
    using Rsp = TrnResponse;
    const TrnRequest& q = e.request;
    const TrnResponse& a = e.response;
    fn(Tag<Field::Type>{}, q.byType);
    fn(Tag<Field::Pan>{}, q.card.szPan);
    fn(Tag<Field::Amount>{}, q.szAmount);
    fn(Tag<Field::Text1>{}, a.szText1);
    fn(Tag<Field::Text2>{}, a.szText2);
    fn(Tag<Field::BillId>{}, q.szBillId);
    fn(Tag<Field::PaymentId>{}, q.szPaymentId);
    // A top-up names the number topped up when the cardholder gave no
    // number of their own for the receipt.
    if (q.szCustomerMobile[0])
      fn(Tag<Field::CustomerMobile>{}, q.szCustomerMobile);
    else
      fn(Tag<Field::CustomerMobile>{}, q.szMobile);
    fn(Tag<Field::OperatorCode>{}, q.szProductCode);
    fn(Tag<Field::ChargeKind>{}, q.szChargeKind);
    fn(Tag<Field::Rrn>{}, a.szRrn);
    fn(Tag<Field::ApprovalCode>{}, a.szApprovalCode);
    fn(Tag<Field::ResponseCode>{}, a.byResponseCode);
    fn(Tag<Field::Stan>{}, packedInt<decltype(Rsp::dwStan)>(a, offsetof(Rsp, dwStan)));
    fn(Tag<Field::Date>{}, a.szDate);
    fn(Tag<Field::Time>{}, a.szTime);
    fn(Tag<Field::ResponseAmount>{}, a.szAmount);
    fn(Tag<Field::ChargePin>{}, a.szChargeText2);
    fn(Tag<Field::ChargePinLen>{}, packedInt<decltype(Rsp::wChargeLen2)>(a, offsetof(Rsp, wChargeLen2)));
    fn(Tag<Field::ChargeSerial>{}, a.szChargeText1);
    fn(Tag<Field::CashRegister>{}, q.byCashRegister);
  }
};

template <class R, class Fn>
void forEachField(R& r, Fn&& fn) {
  Fields<std::remove_const_t<R>>::each(r, fn);
}

// One field's value, bounded by the destination: texts cut to leave their
// terminating zero, a card number masked, integers as they are.
template <Field F, class D, class S>
void assignField(D&& dst, const S& src) {
  using To = std::remove_reference_t<D>;
  if constexpr (F == Field::Pan)
    maskedPan(dst, src);
  else if constexpr (std::is_array_v<To>)
    copyField(dst, src);
  else if constexpr (IsPackedInt<To>::value)
    dst.set(static_cast<typename To::type>(valueOf(src)));
  else
    dst = static_cast<To>(valueOf(src));
}

// Copies into `dst` every field `src` has too, but those in `except`.
// `dst` is zeroed first by the caller, so a field it does not get reads empty.
template <class Dst, class Src>
void copyFields(Dst& dst, const Src& src, std::initializer_list<Field> except = {}) {
  forEachField(dst, [&](auto dtag, auto&& d) {
    constexpr Field F = decltype(dtag)::value;
    for (Field f : except)
      if (f == F) return;
    forEachField(src, [&](auto stag, const auto& s) {
      if constexpr (F == decltype(stag)::value) assignField<F>(std::forward<decltype(d)>(d), s);
    });
  });
}

}  // namespace trnfiles
