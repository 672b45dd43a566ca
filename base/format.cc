/*
 * Expands printf-style formats into UTF-16 text from a span of typed arguments. FormatV copies
 * plain text, parses each specification into flags, width, precision, length and conversion, and
 * takes arguments strictly left to right, with a star using one before the value does. Numbers are
 * handed to snprintf through a rebuilt specification, while text, characters and pointers are
 * padded here. Since each argument knows its kind, a conversion that does not match it gets a
 * converted value, and one without an argument writes nothing.
 */
#include "base/format.h"

#include <cstdio>

#include "base/text.h"

namespace talvo {

int64_t FormatArg::AsSigned() const {
  switch (kind_) {
    case Kind::kSigned: return i_;
    case Kind::kUnsigned:
    case Kind::kPointer: return static_cast<int64_t>(u_);
    case Kind::kDouble: return static_cast<int64_t>(d_);
    default: return 0;
  }
}

uint64_t FormatArg::AsUnsigned() const {
  switch (kind_) {
    // A negative value wraps: -1 becomes all ones, which a plain %u later cuts to 32 bits and
    // prints as 4294967295.
    case Kind::kSigned: return static_cast<uint64_t>(i_);
    case Kind::kUnsigned:
    case Kind::kPointer: return u_;
    case Kind::kDouble: return static_cast<uint64_t>(d_);
    default: return 0;
  }
}

double FormatArg::AsDouble() const {
  switch (kind_) {
    case Kind::kDouble: return d_;
    case Kind::kSigned: return static_cast<double>(i_);
    case Kind::kUnsigned:
    case Kind::kPointer: return static_cast<double>(u_);
    default: return 0;
  }
}

namespace {

enum class Width { kDefault, kChar, kShort, kLong64 };

void Pad(std::u16string* out, std::u16string_view body, int width, bool left) {
  // A width of -1, meaning none was given, yields no padding, and a body longer than the width is
  // never cut.
  const int pad = width > static_cast<int>(body.size()) ? width - static_cast<int>(body.size()) : 0;
  if (!left) out->append(static_cast<size_t>(pad), u' ');
  out->append(body);
  if (left) out->append(static_cast<size_t>(pad), u' ');
}

}  // namespace

std::u16string FormatV(std::u16string_view fmt, std::span<const FormatArg> args) {
  std::u16string out;
  out.reserve(fmt.size() + 16);
  size_t next = 0;
  // Returns null once the arguments run out, without moving on, so every use has to test the
  // result.
  auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };

  for (size_t i = 0; i < fmt.size(); ++i) {
    const char16_t c = fmt[i];
    if (c != u'%') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= fmt.size()) {
      out.push_back(c);
      break;
    }
    if (fmt[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // %[flags][width][.precision][length]conversion
    size_t j = i + 1;
    // Leading zeros must be taken as flags before the width is read: %05d is flag 0 with width 5.
    std::string flags;
    while (j < fmt.size() && (fmt[j] == u'-' || fmt[j] == u'+' || fmt[j] == u' ' ||
                              fmt[j] == u'#' || fmt[j] == u'0')) {
      flags.push_back(static_cast<char>(fmt[j]));
      ++j;
    }
    // -1 means not given, which stays distinct from an explicit 0.
    int width = -1;
    if (j < fmt.size() && fmt[j] == u'*') {
      const FormatArg* a = take();
      width = a ? static_cast<int>(a->AsSigned()) : 0;
      // As in C, a negative star width means left alignment in the positive width.
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
      ++j;
    } else {
      while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') {
        width = (width < 0 ? 0 : width) * 10 + (fmt[j] - u'0');
        // Clamping after each digit keeps a long run of digits from overflowing the int.
        if (width > 4096) width = 4096;
        ++j;
      }
    }
    int precision = -1;
    if (j < fmt.size() && fmt[j] == u'.') {
      ++j;
      precision = 0;
      if (j < fmt.size() && fmt[j] == u'*') {
        const FormatArg* a = take();
        precision = a ? static_cast<int>(a->AsSigned()) : 0;
        // As in C, a negative star precision counts as none given.
        if (precision < 0) precision = -1;
        ++j;
      } else {
        while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') {
          precision = precision * 10 + (fmt[j] - u'0');
          if (precision > 4096) precision = 4096;
          ++j;
        }
      }
    }
    Width len = Width::kDefault;
    bool narrow_str = false;
    bool wide_str = false;
    for (;;) {
      if (j >= fmt.size()) break;
      const char16_t m = fmt[j];
      if (m == u'h') {
        // The first h selects 16 bits and a second one 8; either also makes %c keep only the low
        // byte.
        len = (len == Width::kShort) ? Width::kChar : Width::kShort;
        narrow_str = true;
        ++j;
      } else if (m == u'l') {
        if (j + 1 < fmt.size() && fmt[j + 1] == u'l') {
          len = Width::kLong64;
          j += 2;
        } else {
          // A single l leaves integers at 32 bits, the size of a long on Windows; only ll, I64, z,
          // j and t widen them to 64.
          wide_str = true;
          ++j;
        }
      } else if (m == u'I' && j + 2 < fmt.size() && fmt[j + 1] == u'6' && fmt[j + 2] == u'4') {
        len = Width::kLong64;
        j += 3;
      } else if (m == u'I' && j + 2 < fmt.size() && fmt[j + 1] == u'3' && fmt[j + 2] == u'2') {
        // I32 is just skipped, as 32 bits is the default.
        j += 3;
      } else if (m == u'L' || m == u'z' || m == u'j' || m == u't') {
        if (m != u'L') len = Width::kLong64;
        ++j;
      } else {
        break;
      }
    }
    // The format ended inside a specification, so its text is copied from the percent sign on.
    // This relies on i still pointing there, which is why i moves only afterwards.
    if (j >= fmt.size()) {
      out.append(fmt.substr(i));
      break;
    }
    const char16_t conv = fmt[j];
    // The loop's own increment then steps past the conversion character.
    i = j;
    const bool left = flags.find('-') != std::string::npos;

    // Rebuilds the specification in narrow characters for snprintf: %05I64d becomes %05lld. Stars
    // are already resolved to numbers, so the value is the only argument passed.
    auto c_format = [&](char conversion, auto value) {
      std::string spec(1, '%');
      spec += flags;
      if (width >= 0) spec += std::to_string(width);
      if (precision >= 0) {
        spec.push_back('.');
        spec += std::to_string(precision);
      }
      // The length modifier follows the C++ type of the value and not the format's text, so what
      // snprintf reads matches what it is given.
      if constexpr (std::is_same_v<decltype(value), long long> ||
                    std::is_same_v<decltype(value), unsigned long long>) {
        spec += "ll";
      }
      spec.push_back(conversion);
      char buf[512];
      // The conversion spec is built from a checked flag/width/precision set above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      const int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
#pragma GCC diagnostic pop
      if (n > 0) {
        // snprintf returns the length the full result would have had, so the copy is bounded to
        // the 511 characters that fit in the buffer.
        const size_t k = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
        for (size_t q = 0; q < k; ++q) out.push_back(static_cast<unsigned char>(buf[q]));
      }
    };

    switch (conv) {
      case u'd':
      case u'i': {
        const FormatArg* a = take();
        if (!a) break;
        int64_t v = a->AsSigned();
        if (len == Width::kLong64) {
          c_format('d', static_cast<long long>(v));
        } else if (len == Width::kShort) {
          c_format('d', static_cast<int>(static_cast<int16_t>(v)));
        } else if (len == Width::kChar) {
          c_format('d', static_cast<int>(static_cast<int8_t>(v)));
        } else {
          // Only the low 32 bits are printed: 4294967301 comes out as 5.
          c_format('d', static_cast<int>(static_cast<int32_t>(v)));
        }
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        const FormatArg* a = take();
        if (!a) break;
        const uint64_t v = a->AsUnsigned();
        const char cc = static_cast<char>(conv);
        if (len == Width::kLong64) {
          c_format(cc, static_cast<unsigned long long>(v));
        } else if (len == Width::kShort) {
          c_format(cc, static_cast<unsigned>(static_cast<uint16_t>(v)));
        } else if (len == Width::kChar) {
          c_format(cc, static_cast<unsigned>(static_cast<uint8_t>(v)));
        } else {
          c_format(cc, static_cast<unsigned>(static_cast<uint32_t>(v)));
        }
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        const FormatArg* a = take();
        if (!a) break;
        c_format(static_cast<char>(conv), a->AsDouble());
        break;
      }
      case u'p': {
        const FormatArg* a = take();
        if (!a) break;
        char buf[32];
        // At least eight uppercase hex digits, more when the value needs them; of the
        // specification only the width and the minus flag apply.
        std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(a->AsUnsigned()));
        Pad(&out, U16(buf), width, left);
        break;
      }
      case u'c':
      case u'C': {
        const FormatArg* a = take();
        if (!a) break;
        std::u16string one(1, static_cast<char16_t>(a->AsUnsigned()));
        if (conv == u'C' || narrow_str) one[0] = static_cast<char16_t>(a->AsUnsigned() & 0xFF);
        Pad(&out, one, width, left);
        break;
      }
      case u's':
      case u'S': {
        const FormatArg* a = take();
        if (!a) break;
        (void)wide_str;
        std::u16string text;
        // The argument's kind decides how the text is read; s or S and the h and l prefixes make
        // no difference.
        if (a->kind() == FormatArg::Kind::kWide) {
          text.assign(a->wide());
        } else if (a->kind() == FormatArg::Kind::kNarrow) {
          text = FromUtf8(a->narrow());
        } else {
          // A number given to %s is printed as a signed decimal, with the fraction of a double
          // dropped.
          text = U16(std::to_string(a->AsSigned()));
        }
        // Precision counts UTF-16 units after conversion, not the bytes of a narrow argument, and
        // the cut comes before padding, so %5.2s on "abc" gives three spaces and "ab".
        if (precision >= 0 && static_cast<size_t>(precision) < text.size()) text.resize(static_cast<size_t>(precision));
        Pad(&out, text, width, left);
        break;
      }
      default:
        // Unknown conversion: keep the text as written.
        out.push_back(u'%');
        out.push_back(conv);
        break;
    }
  }
  return out;
}

}  // namespace talvo
