// Texts of the input pages and the application manager as the platform's
// fonts take them: GBK bytes, each beside its text in UTF-8 (a test checks
// every pair with iconv).
#pragma once

namespace ap_text {

// Each text is kept in both encodings; pages draw the gbk field.
struct Text {
  const char* utf8;
  const char* gbk;
};

// The gbk bytes contain no terminator but the literal's own, so they pass straight to the
// platform's text calls.
inline constexpr Text kEnterAmount{"请输入金额", "\xC7\xEB\xCA\xE4\xC8\xEB\xBD\xF0\xB6\xEE"};
inline constexpr Text kFixTypo{"输错请按退格键", "\xCA\xE4\xB4\xED\xC7\xEB\xB0\xB4\xCD\xCB\xB8\xF1\xBC\xFC"};
// The %d stays plain ASCII in both forms, so the gbk form serves as a printf format, as fmt uses
// it with the digit limit.
inline constexpr Text kAmountTooLong{"金额不能大于%d位", "\xBD\xF0\xB6\xEE\xB2\xBB\xC4\xDC\xB4\xF3\xD3\xDA%d\xCE\xBB"};
inline constexpr Text kTooShort{"不能小于%d位", "\xB2\xBB\xC4\xDC\xD0\xA1\xD3\xDA%d\xCE\xBB"};
// The ASCII digit is a separate literal because a hex escape runs on through every following hex
// digit; joined, the digit would become part of the escape.
inline constexpr Text kAmountZero{"输入金额不能为0", "\xCA\xE4\xC8\xEB\xBD\xF0\xB6\xEE\xB2\xBB\xC4\xDC\xCE\xAA" "0"};
inline constexpr Text kAmountWrong{"请输入正确的金额", "\xC7\xEB\xCA\xE4\xC8\xEB\xD5\xFD\xC8\xB7\xB5\xC4\xBD\xF0\xB6\xEE"};
// Card prompt parts each start with one two-byte character, which card_prompt replaces when the
// part comes first.
inline constexpr Text kOrTap{"或挥卡", "\xBB\xF2\xBB\xD3\xBF\xA8"};
inline constexpr Text kOrInsert{"、插卡", "\xA1\xA2\xB2\xE5\xBF\xA8"};
inline constexpr Text kOrSwipe{"或刷卡", "\xBB\xF2\xCB\xA2\xBF\xA8"};
inline constexpr Text kOrKeyCard{"或输入卡号", "\xBB\xF2\xCA\xE4\xC8\xEB\xBF\xA8\xBA\xC5"};
inline constexpr Text kPlease{"请", "\xC7\xEB"};
inline constexpr Text kNotice{"提示", "\xCC\xE1\xCA\xBE"};
inline constexpr Text kCardTooShort{"卡号长度不能小于13!", "\xBF\xA8\xBA\xC5\xB3\xA4\xB6\xC8\xB2\xBB\xC4\xDC\xD0\xA1\xD3\xDA" "13!"};
inline constexpr Text kConfirm{"确定", "\xC8\xB7\xB6\xA8"};
inline constexpr Text kEnterOrigDate{"请输入原交易日期:", "\xC7\xEB\xCA\xE4\xC8\xEB\xD4\xAD\xBD\xBB\xD2\xD7\xC8\xD5\xC6\xDA:"};
inline constexpr Text kEnterDate{"请输入日期:", "\xC7\xEB\xCA\xE4\xC8\xEB\xC8\xD5\xC6\xDA:"};
inline constexpr Text kEnterExpiry{"请输入卡有效期:", "\xC7\xEB\xCA\xE4\xC8\xEB\xBF\xA8\xD3\xD0\xD0\xA7\xC6\xDA:"};
inline constexpr Text kEnterTime{"请输入时间:", "\xC7\xEB\xCA\xE4\xC8\xEB\xCA\xB1\xBC\xE4:"};
// Split before the digits for the same hex-escape reason; the range texts below follow it.
inline constexpr Text kRange01{"请输入0~1", "\xC7\xEB\xCA\xE4\xC8\xEB" "0~1"};
inline constexpr Text kRange02{"请输入0~2", "\xC7\xEB\xCA\xE4\xC8\xEB" "0~2"};
inline constexpr Text kRange03{"请输入0~3", "\xC7\xEB\xCA\xE4\xC8\xEB" "0~3"};
inline constexpr Text kRange04{"请输入0~4", "\xC7\xEB\xCA\xE4\xC8\xEB" "0~4"};
inline constexpr Text kRange05{"请输入0~5", "\xC7\xEB\xCA\xE4\xC8\xEB" "0~5"};
inline constexpr Text kRange09{"请输入0~9", "\xC7\xEB\xCA\xE4\xC8\xEB" "0~9"};
inline constexpr Text kRange12{"请输入1~2", "\xC7\xEB\xCA\xE4\xC8\xEB" "1~2"};
inline constexpr Text kMonthZero{"月份不能为0", "\xD4\xC2\xB7\xDD\xB2\xBB\xC4\xDC\xCE\xAA" "0"};
inline constexpr Text kMonthOver{"月份不能大于12", "\xD4\xC2\xB7\xDD\xB2\xBB\xC4\xDC\xB4\xF3\xD3\xDA" "12"};
inline constexpr Text kDayZero{"日期不能为0", "\xC8\xD5\xC6\xDA\xB2\xBB\xC4\xDC\xCE\xAA" "0"};
inline constexpr Text kDayOver{"日期不能大于31", "\xC8\xD5\xC6\xDA\xB2\xBB\xC4\xDC\xB4\xF3\xD3\xDA" "31"};
inline constexpr Text kHourOver{"小时不能超过24", "\xD0\xA1\xCA\xB1\xB2\xBB\xC4\xDC\xB3\xAC\xB9\xFD" "24"};
// No split is needed before the dots, as a dot is not a hex digit.
inline constexpr Text kInitialising{"正在初始化...", "\xD5\xFD\xD4\xDA\xB3\xF5\xCA\xBC\xBB\xAF..."};
inline constexpr Text kChooseApp{"应用选择", "\xD3\xA6\xD3\xC3\xD1\xA1\xD4\xF1"};

// Lists every Text above in declaration order, so all pairs can be walked in one loop.
inline constexpr const Text* kAll[] = {
    &kEnterAmount, &kFixTypo, &kAmountTooLong, &kTooShort, &kAmountZero, &kAmountWrong, &kOrTap, &kOrInsert,
    &kOrSwipe, &kOrKeyCard, &kPlease, &kNotice, &kCardTooShort, &kConfirm, &kEnterOrigDate, &kEnterDate,
    &kEnterExpiry, &kEnterTime, &kRange01, &kRange02, &kRange03, &kRange04, &kRange05, &kRange09, &kRange12,
    &kMonthZero, &kMonthOver, &kDayZero, &kDayOver, &kHourOver, &kInitialising, &kChooseApp,
};

}  // namespace ap_text
