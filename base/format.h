#pragma once
// printf-style formatting with the program's wide-character conventions, so that the
// program's format strings are used as they stand: %s takes a wide (UTF-16) string, %S and
// %hs a narrow one, %d/%u/%x take 32-bit numbers unless given %I64 or %ll, %c a wide
// character. Flags, width and precision (also '*') behave as in C's printf. A missing
// argument prints nothing; a string argument given for a number prints as 0.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace talvo {

class FormatArg {
 public:
  enum class Kind { kSigned, kUnsigned, kDouble, kWide, kNarrow, kPointer };

  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind_(Kind::kSigned), i_(v) {}  // NOLINT(google-explicit-constructor)
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T> &&
                                             !std::is_same_v<T, bool>, int> = 0>
  FormatArg(T v) : kind_(Kind::kUnsigned), u_(v) {}  // NOLINT
  FormatArg(bool v) : kind_(Kind::kUnsigned), u_(v ? 1 : 0) {}  // NOLINT
  FormatArg(char16_t v) : kind_(Kind::kUnsigned), u_(v) {}  // NOLINT
  FormatArg(double v) : kind_(Kind::kDouble), d_(v) {}  // NOLINT
  FormatArg(std::u16string_view v) : kind_(Kind::kWide), w_(v) {}  // NOLINT
  FormatArg(const std::u16string& v) : kind_(Kind::kWide), w_(v) {}  // NOLINT
  FormatArg(const char16_t* v) : kind_(Kind::kWide), w_(v ? std::u16string_view(v) : u"(null)") {}  // NOLINT
  FormatArg(std::string_view v) : kind_(Kind::kNarrow), n_(v) {}  // NOLINT
  FormatArg(const std::string& v) : kind_(Kind::kNarrow), n_(v) {}  // NOLINT
  FormatArg(const char* v) : kind_(Kind::kNarrow), n_(v ? std::string_view(v) : "(null)") {}  // NOLINT
  FormatArg(const void* v) : kind_(Kind::kPointer), u_(reinterpret_cast<uintptr_t>(v)) {}  // NOLINT

  Kind kind() const { return kind_; }
  int64_t AsSigned() const;
  uint64_t AsUnsigned() const;
  double AsDouble() const;
  std::u16string_view wide() const { return w_; }
  std::string_view narrow() const { return n_; }

 private:
  Kind kind_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double d_ = 0;
  std::u16string_view w_;
  std::string_view n_;
};

std::u16string FormatV(std::u16string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::u16string Format(std::u16string_view format, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatV(format, std::span<const FormatArg>(list.data(), list.size()));
}

}  // namespace talvo
