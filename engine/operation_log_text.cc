/*
 * Converts the log's HTML to text in one pass from left to right. At each position the loop takes
 * a tag, an entity, a raw line end or an ordinary character and moves the index past it, so text
 * already produced is not scanned again.
 */
#include "engine/operation_log_text.h"

#include "base/text.h"

namespace talvo {
namespace {

// Compares without regard to case and only whole names: "BR" and "br /" match br, "broken" does
// not. Equal sizes are accepted first, which keeps tag[name.size()] in range.
bool TagIs(std::u16string_view tag, std::u16string_view name) {
  if (!StartsWithNoCase(tag, name)) return false;
  return tag.size() == name.size() || tag[name.size()] == u' ' || tag[name.size()] == u'/';
}

}  // namespace

std::u16string OperationLogText(std::u16string_view html) {
  std::u16string text;
  auto line_end = [&] {
    // "</p><p>" and "<br>" both end a line: never two empty lines in a row.
    if (!text.empty() && text.back() != u'\n') text += u'\n';
  };
  size_t i = 0;
  while (i < html.size()) {
    const char16_t c = html[i];
    if (c == u'<') {
      const size_t end = html.find(u'>', i);
      if (end == std::u16string_view::npos) {
        text += html.substr(i);  // an unclosed tag is text
        break;
      }
      const std::u16string_view tag = html.substr(i + 1, end - i - 1);
      if (TagIs(tag, u"br") || TagIs(tag, u"/p") || TagIs(tag, u"li")) line_end();
      if (TagIs(tag, u"hr")) {
        line_end();
        text += u"----\n";
      }
      i = end + 1;
    } else if (c == u'&') {
      static constexpr struct {
        std::u16string_view entity;
        char16_t character;
      } kEntities[] = {{u"&gt;", u'>'}, {u"&lt;", u'<'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}};
      bool known = false;
      for (const auto& e : kEntities) {
        if (html.substr(i, e.entity.size()) == e.entity) {
          // Each entity is decoded once: "&amp;lt;" comes out as "&lt;", not as "<".
          text += e.character;
          i += e.entity.size();
          known = true;
          break;
        }
      }
      if (!known) {
        text += c;
        ++i;
      }
    } else if (c == u'\r' || c == u'\n') {
      ++i;  // the entries' own line ends follow their rules
    } else {
      text += c;
      ++i;
    }
  }
  return text;
}

}  // namespace talvo
