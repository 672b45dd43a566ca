/*
 * Runs tables of text, pattern and expected answer through MatchWildcard and MatchFileFilter, and
 * times out nothing itself but holds one case that only a matcher with bounded work finishes in
 * reasonable time. The table loops use EXPECT, so a failing row does not hide the rows after it,
 * and each failure prints its text and pattern as UTF-8.
 */
#include "project/wildcard.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace talvo {
namespace {

// Both pointers turn into string views at the call, which measures them up to the terminating
// zero, so neither may be null.
struct Case {
  const char16_t* text;
  const char16_t* pattern;
  bool match;
};

TEST(MatchWildcard, Table) {
  const Case cases[] = {
      {u"ac", u"a*c", true},
      {u"ABC", u"a*c", true},
      {u"abbc", u"a*c", true},
      {u"abcd", u"a*c", false},
      {u"", u"*a", false},
      {u"", u"*", true},
      {u"anything", u"*", true},
      {u".txt", u"*.txt", true},
      {u"notes.TXT", u"*.txt", true},
      {u"notes.txt.bak", u"*.txt", false},
      {u"", u"?", false},
      {u"x", u"?", true},
      {u"xy", u"?", false},
      {u"abc", u"abc#", false},
      {u"abc", u"#", false},
      {u"", u"#", false},
      {u"abc", u"a#c", true},   // inside a pattern "#" is a "*"
      {u"a", u"a*", true},      // a final "*" takes an empty rest
      {u"a", u"a**", false},    // a "*" followed by more needs text left
      {u"ab", u"a**", true},
      {u"", u"", true},
      {u"a", u"", false},
      {u"User.HV", u"user.hv", true},
      {u"\\Windows\\ActiveSync\\CtrlLog7.txt", u"\\Windows\\ActiveSync\\CtrlLog*.txt", true},
      {u"\\Windows\\CoreCon1.1\\{01234567-89ab-cdef-0123-456789abcdef}\\",
       u"\\Windows\\CoreCon1.1\\{????????" u"-????" u"-????" u"-????" u"-????????????}\\*", true},
      {u"\\Windows\\CoreCon1.1\\{0123-89ab}\\",
       u"\\Windows\\CoreCon1.1\\{????????" u"-????" u"-????" u"-????" u"-????????????}\\*",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match) << ToUtf8(c.text) << " ~ " << ToUtf8(c.pattern);
  }
}

TEST(MatchWildcard, ManyStarsOnALongTextFinishQuickly) {
  // A naive backtracking matcher takes exponential time here.
  const std::u16string text(250, u'a');
  // No "b" exists in the text, so every placement of the stars has to fail before the answer is
  // known.
  EXPECT_FALSE(MatchWildcard(text, u"*a*a*a*a*a*a*a*a*a*a*b"));
  // Remembered failures must not cut off a real match: only the last character differs from the
  // case before.
  EXPECT_TRUE(MatchWildcard(text + u"b", u"*a*a*a*a*a*a*a*a*a*a*b"));
}

TEST(MatchFileFilter, Table) {
  const Case cases[] = {
      {u"README", u"*.*", true},
      {u"a.txt", u"*.*", true},
      {u"README", u"*.", true},
      {u"a.txt", u"*.", false},
      {u"a.txt", u"*.txt", true},
      {u"README", u"*.txt", false},
      {u"abc", u"a?c", true},
      {u"ab", u"a?c", false},
      {u"Photo1.JPG", u"photo?.jpg", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchFileFilter(c.text, c.pattern), c.match) << ToUtf8(c.text) << " ~ " << ToUtf8(c.pattern);
  }
}

}  // namespace
}  // namespace talvo
