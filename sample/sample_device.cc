/*
 * Builds a complete sample device: a storage card, files with real headers, databases, folder
 * times and the registry. The content makers return byte strings, many of them drawn from
 * SampleBytes by a tag; SampleWriter and RegistryWriter put content on the device and do nothing
 * more after their first error. PopulateSampleDevice runs the steps, and their order matters: the
 * card goes in before its folder is filled, folder times are set after the last file, and
 * notification identifiers enter the registry after the alarm value they patch. Files are created
 * as new, so the device must not hold them already.
 */
#include "sample/sample_device.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/filetime.h"
#include "base/text.h"
#include "platform/registry/registry.h"
#include "sample/sample_databases.h"

namespace talvo::sample {

using namespace platform;  // the sample is written through the device's own services

namespace {

// ---------------------------------------------------------------------------------------
// Deterministic bytes

// Every file draws from its own sequence, seeded from this constant and the file's tag,
// so that changing one file of the sample leaves the bytes of all others as they were.
constexpr uint64_t kSampleSeed = 0x54616C766F53616DULL;

// A generator whose whole state is one 64-bit number. The same tag gives the same bytes on each
// run, and two users of one tag would get identical content, so tags should differ from file to
// file.
class SampleBytes {
 public:
  // Mixes the tag into the seed byte by byte, first xor, then multiply, so the order of the
  // characters counts. The cast to unsigned keeps bytes above 0x7F, which UTF-8 paths can contain,
  // from being sign-extended where char is signed.
  explicit SampleBytes(std::string_view tag) : state_(kSampleSeed) {
    for (const char c : tag) {
      state_ ^= static_cast<uint8_t>(c);
      state_ *= 0x100000001B3ULL;
    }
  }

  // splitmix64: fast, and its output does not compress.
  uint64_t Next() {
    // The state itself only moves by a fixed step and wraps around at 64 bits; the mixing below is
    // done on a copy and does not feed back.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1; n must not be 0. It uses up one value of the sequence, so an added
  // or removed call shifts what the later calls return.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

  // Appends `count` bytes; with `no_ff`, 0xFF becomes 0xFE (entropy-coded JPEG data never
  // holds a bare 0xFF, which would read as a marker).
  void Append(std::string* out, size_t count, bool no_ff = false) {
    // The string is grown first and then filled in place, behind whatever it already holds.
    const size_t start = out->size();
    out->resize(start + count);
    char* p = out->data() + start;
    size_t i = 0;
    while (i < count) {
      uint64_t v = Next();
      // One value yields eight bytes, lowest first whatever the host's byte order. What is left of
      // the last value is dropped: 12 bytes draw two values and waste four bytes, so two calls for
      // 6 bytes do not give the same data as one call for 12.
      for (int k = 0; k < 8 && i < count; ++k, ++i) {
        uint8_t b = static_cast<uint8_t>(v);
        if (no_ff && b == 0xFF) b = 0xFE;
        p[i] = static_cast<char>(b);
        v >>= 8;
      }
    }
  }

 private:
  uint64_t state_;
};

// A little-endian/big-endian byte builder for the file headers.
class Bytes {
 public:
  // Literals keep their embedded zero bytes (the GUIDs and stubs below have them).
  template <size_t N>
  Bytes& Raw(const char (&literal)[N]) {
    // N counts the terminating zero of the literal, which is left out: "PE\0\0" has N = 5 and adds
    // 4 bytes, its two written zeros included.
    data_.append(literal, N - 1);
    return *this;
  }
  // For strings whose length is known only at run time. A plain `const char*` also lands here and
  // ends at its first zero byte.
  Bytes& Raw(std::string_view s) {
    data_.append(s);
    return *this;
  }
  Bytes& U8(uint8_t v) {
    data_.push_back(static_cast<char>(v));
    return *this;
  }
  // The number writers all come down to U8 and shifts, so the result does not depend on the host's
  // byte order. 0x1234 is written as 34 12 here and as 12 34 by U16be.
  Bytes& U16le(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  Bytes& U16be(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
  Bytes& U32le(uint32_t v) { return U16le(static_cast<uint16_t>(v)).U16le(static_cast<uint16_t>(v >> 16)); }
  Bytes& U32be(uint32_t v) { return U16be(static_cast<uint16_t>(v >> 16)).U16be(static_cast<uint16_t>(v)); }
  Bytes& U64le(uint64_t v) { return U32le(static_cast<uint32_t>(v)).U32le(static_cast<uint32_t>(v >> 32)); }
  Bytes& Zeros(size_t n) {
    data_.append(n, '\0');
    return *this;
  }
  // Only ever lengthens: data that is already longer than `size` stays as it is.
  Bytes& PadTo(size_t size) {
    if (data_.size() < size) data_.append(size - data_.size(), '\0');
    return *this;
  }
  // A text field of exactly `width` bytes, cut or padded with zeros.
  Bytes& Fixed(std::string_view s, size_t width) {
    // A text that fills the width has no terminating zero after it; the fields are found by
    // position, not by a terminator.
    data_.append(s.substr(0, width));
    if (s.size() < width) data_.append(width - s.size(), '\0');
    return *this;
  }
  size_t size() const { return data_.size(); }
  // Gives out the string itself, not a copy, so that SampleBytes can append straight behind the
  // header.
  std::string& str() { return data_; }

 private:
  std::string data_;
};

// ---------------------------------------------------------------------------------------
// Text

template <size_t N>
const char* Pick(SampleBytes& r, const char* const (&words)[N]) {
  // The array's length is taken from its type, so a table can grow without a count to maintain.
  // Its size is the divisor of the draw, though, so one more word changes the generated text.
  return words[r.Below(N)];
}

// Takes seven draws from `r`. The words contain no parentheses or backslashes, and Pdf relies on
// that when it puts sentences into its strings unescaped.
std::string Sentence(SampleBytes& r) {
  static const char* const kOpeners[] = {"The", "Our", "This", "Each", "Every", "The new"};
  static const char* const kAdjectives[] = {"quarterly", "revised", "regional", "final",  "weekly",
                                            "updated",   "current", "draft",    "annual", "shared"};
  static const char* const kNouns[] = {
      "budget",         "schedule",      "report",      "forecast",        "contract",
      "proposal",       "delivery plan", "price list",  "customer survey", "team meeting",
      "supplier offer", "project review", "travel plan", "marketing campaign", "training course"};
  static const char* const kVerbs[] = {"needs",    "includes", "covers",   "depends on", "replaces",
                                       "follows",  "supports", "changes",  "confirms",   "affects"};
  static const char* const kTails[] = {"before the end of the month",
                                       "for the next quarter",
                                       "after the review on Monday",
                                       "in the northern region",
                                       "as agreed with the suppliers",
                                       "once the figures are final",
                                       "for all new customers",
                                       "within the current budget",
                                       "by Friday afternoon",
                                       "in the same way as last year"};
  // Each draw stands in a statement of its own. The operands of a single + expression may be
  // evaluated in any order, and the text would then depend on the compiler.
  std::string s = Pick(r, kOpeners);
  s += ' ';
  s += Pick(r, kAdjectives);
  s += ' ';
  s += Pick(r, kNouns);
  s += ' ';
  s += Pick(r, kVerbs);
  s += " the ";
  s += Pick(r, kAdjectives);
  s += ' ';
  s += Pick(r, kNouns);
  s += ' ';
  s += Pick(r, kTails);
  s += '.';
  return s;
}

// Paragraphs of generated business prose, at least `size` bytes long.
std::string Prose(std::string_view tag, size_t size, std::string_view line_end = "\r\n") {
  // Whole paragraphs are added until the length is reached, so the result usually runs over by
  // part of a paragraph. A size of 0 gives an empty text.
  SampleBytes r(tag);
  std::string out;
  while (out.size() < size) {
    // Three to six sentences.
    const uint32_t sentences = 3 + r.Below(4);
    for (uint32_t i = 0; i < sentences; ++i) {
      if (i) out += ' ';
      out += Sentence(r);
    }
    // The first line end closes the paragraph and the second makes the empty line after it.
    out += line_end;
    out += line_end;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// File formats: real headers, so that a viewer (or `file`) recognises them, and content
// that compresses like the real thing (text well, media not at all).

// Word and Excel files: a compound-document header followed by the text in sectors.
std::string CompoundDocument(std::string_view body) {
  // The header must come to exactly 512 bytes, one sector, because the text starts in the sector
  // right after it.
  Bytes b;
  b.Raw("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1").Zeros(16);
  // 0xFFFE is the byte order mark. The 9 and the 6 are sector sizes as powers of two: 512 bytes
  // for normal sectors, which the padding below has to match, and 64 for the small ones.
  b.U16le(0x003E).U16le(0x0003).U16le(0xFFFE).U16le(9).U16le(6).Zeros(6);
  b.U32le(0).U32le(1).U32le(1).U32le(0).U32le(0x1000);
  b.U32le(0xFFFFFFFE).U32le(0).U32le(0xFFFFFFFE).U32le(0);
  // The first of the 109 sector numbers that close the header. At this point 80 bytes are written,
  // and the 108 unused entries of 4 bytes fill it up to 512.
  b.U32le(0);
  while (b.size() < 512) b.U32le(0xFFFFFFFF);
  b.Raw(body);
  // Rounds up to whole sectors: with 700 bytes of text, 1212 becomes 1536, while a size that is
  // already a multiple of 512 stays.
  b.PadTo((b.size() + 511) / 512 * 512);
  return b.str();
}

// `size` is a target, not a promise: pages are added while there is room, and the closing objects
// and the table come on top. The title goes into PDF strings as it stands, so it must not contain
// parentheses or backslashes.
std::string Pdf(std::string_view title, std::string_view tag, size_t size) {
  // The second line is a comment of bytes above 0x7F, which tells programs that the file is binary
  // and not text.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  // Entry i is the file position of object i + 1; the cross-reference table at the end is written
  // from this list.
  std::vector<size_t> offsets;
  // The position is taken before anything is appended, and after the push the list's length is the
  // new object's number.
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  // Pages first, so that the catalog and page tree can name them at the end.
  SampleBytes r(tag);
  std::vector<size_t> pages;
  // Reserves numbers 1 to 3, which the page objects already refer to. The first page's content
  // thus becomes object 4 and the page itself object 5. The zeros are replaced by fixed_object.
  offsets.push_back(0);  // 1: catalog
  offsets.push_back(0);  // 2: page tree
  offsets.push_back(0);  // 3: font
  // The 400 bytes are an allowance for what surrounds the text. A size too small for it gives a
  // document without pages.
  while (out.size() + 400 < size) {
    std::string content = "BT\n/F1 16 Tf\n72 760 Td\n(" + std::string(title) + ") Tj\n/F1 10 Tf\n";
    // Lines are 14 points apart, so the 48th stands at 760 - 48 * 14 = 88, still on the page,
    // which is 792 points high.
    for (int line = 0; line < 48 && out.size() + content.size() + 400 < size; ++line) {
      content += "0 -14 Td\n(" + Sentence(r) + ") Tj\n";
    }
    content += "ET";
    // The length covers the content alone, not the line breaks that separate it from the stream
    // keywords.
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    // Must be read before the next call to object, which makes the list longer.
    const size_t content_id = offsets.size();
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(content_id) + " 0 R >>");
    pages.push_back(offsets.size());
  }
  // Two pages, for instance, give "5 0 R 7 0 R ", since content and page objects alternate.
  std::string kids;
  for (const size_t p : pages) kids += std::to_string(p) + " 0 R ";
  // Writes an object whose number was reserved above and fills in its position. That these three
  // stand behind the pages does no harm, because readers find objects through the table.
  auto fixed_object = [&](size_t id, const std::string& body) {
    offsets[id - 1] = out.size();
    out += std::to_string(id) + " 0 obj\n" + body + "\nendobj\n";
  };
  fixed_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  fixed_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  fixed_object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // The position of the table itself, which startxref names at the very end, so it is taken before
  // the table is appended.
  const size_t xref = out.size();
  // One more entry than there are objects: number 0 is the head of the free list.
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t o : offsets) {
    char line[32];
    // An entry must be exactly 20 bytes, because readers compute its position: 10 digits, a space,
    // 5 digits, a space, the letter, a space and the line feed.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info << /Title (" +
         std::string(title) + ") /Producer (Word Mobile) >> >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A baseline JPEG: markers, tables and frame header of a real photo, then scan data that
// does not compress.
std::string Jpeg(std::string_view tag, size_t size, uint16_t width, uint16_t height) {
  static const uint8_t kLuminance[64] = {
      16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  // How many codes there are of each length from 1 to 16 bits. They add up to 12, the number of
  // values written after them, and the two must stay equal.
  static const uint8_t kDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  Bytes b;
  b.Raw("\xFF\xD8");
  // Segment lengths count their own two bytes but not the marker. Here 2 + 5 for the name with its
  // zero + 3 + 4 for the density + 2 make 16.
  b.Raw("\xFF\xE0").U16be(16).Raw("JFIF\0").U8(1).U8(1).U8(1);
  b.U16be(72).U16be(72).U8(0).U8(0);
  // 2 bytes of length, 1 for the table number and 64 entries make 67.
  b.Raw("\xFF\xDB").U16be(67).U8(0);
  for (const uint8_t q : kLuminance) b.U8(q);
  // The height comes before the width. 17 is 2 + 1 + 2 + 2 + 1 and three bytes for each of the
  // three components.
  b.Raw("\xFF\xC0").U16be(17).U8(8).U16be(height).U16be(width).U8(3);
  b.U8(1).U8(0x22).U8(0).U8(2).U8(0x11).U8(0).U8(3).U8(0x11).U8(0);
  // 2 + 1 + 16 counts + 12 values make 31.
  b.Raw("\xFF\xC4").U16be(31).U8(0);
  for (const uint8_t c : kDcCounts) b.U8(c);
  for (uint8_t v = 0; v < 12; ++v) b.U8(v);
  b.Raw("\xFF\xDA").U16be(12).U8(3).U8(1).U8(0).U8(2).U8(0x11).U8(3).U8(0x11).U8(0).U8(63).U8(0);
  SampleBytes r(tag);
  // The headers take 155 bytes, and two are kept for the end marker, so the file is exactly `size`
  // bytes long. With a size too small for that the scan data is left out and 157 bytes remain.
  if (b.size() + 2 < size) r.Append(&b.str(), size - 2 - b.size(), /*no_ff=*/true);
  b.Raw("\xFF\xD9");
  return b.str();
}

// An MP3 file: ID3v2.3 tag, MPEG-1 layer III frames of 128 kbit/s at 44.1 kHz, ID3v1 tag.
std::string Mp3(std::string_view tag, size_t size, std::string_view title, std::string_view artist,
                std::string_view album, std::string_view year) {
  // The frames are built on their own first, because the tag header in front of them has to state
  // their total size.
  Bytes frames;
  auto text_frame = [&](std::string_view id, std::string_view text) {
    // The frame size counts the text and the one byte before it that gives its encoding, but not
    // the 10-byte frame header: "Morning Walk" has 12 letters and a size of 13.
    frames.Raw(id).U32be(static_cast<uint32_t>(text.size() + 1)).U16be(0).U8(0).Raw(text);
  };
  text_frame("TIT2", title);
  text_frame("TPE1", artist);
  text_frame("TALB", album);
  text_frame("TYER", year);
  text_frame("TCON", "Pop");
  const uint32_t n = static_cast<uint32_t>(frames.size());
  Bytes b;
  b.Raw("ID3").U8(3).U8(0).U8(0);
  // The tag size uses 7 bits per byte, so no byte of it has its top bit set and can pass for the
  // start of an audio frame. 200 is written as 0, 0, 1, 72, as 1 * 128 + 72.
  b.U8((n >> 21) & 0x7F).U8((n >> 14) & 0x7F).U8((n >> 7) & 0x7F).U8(n & 0x7F);
  b.Raw(frames.str());
  SampleBytes r(tag);
  // Leaves 128 bytes for the closing tag. If `size` has no room for audio, the loop does not run
  // and the file is just the two tags, larger than asked for.
  const size_t audio_end = size > b.size() + 128 ? size - 128 : b.size();
  // 144 * 128000 / 44100 is 417.96; a frame without padding takes the whole part.
  constexpr size_t kFrameSize = 417;
  while (b.size() < audio_end) {
    // The last piece is rarely a whole frame. It is filled without a frame header, which brings
    // the file to exactly the size asked for.
    const size_t left = audio_end - b.size();
    if (left >= kFrameSize) {
      b.Raw("\xFF\xFB\x90\x64");
      r.Append(&b.str(), kFrameSize - 4);
    } else {
      r.Append(&b.str(), left);
    }
  }
  // 3 + 30 + 30 + 30 + 4 + 30 + 1 make the 128 bytes set aside above. Genre 13 is Pop, the same as
  // in the TCON frame.
  b.Raw("TAG").Fixed(title, 30).Fixed(artist, 30).Fixed(album, 30).Fixed(year, 4).Zeros(30).U8(13);
  return b.str();
}

// PCM sound (a voice note or a system sound).
std::string Wave(std::string_view tag, size_t size) {
  Bytes b;
  // The headers take 44 bytes. The test keeps the unsigned subtraction from wrapping; a smaller
  // size gives a file with headers and no sound.
  const uint32_t data_size = static_cast<uint32_t>(size > 44 ? size - 44 : 0);
  // The outer length leaves out its own first 8 bytes, so it is the other 36 header bytes plus the
  // data.
  b.Raw("RIFF").U32le(36 + data_size).Raw("WAVEfmt ").U32le(16);
  // Uncompressed, one channel, 11025 samples a second of 16 bits: 2 bytes a sample make 22050
  // bytes a second. `size` should be even, so that the data ends on a whole sample.
  b.U16le(1).U16le(1).U32le(11025).U32le(22050).U16le(2).U16le(16);
  b.Raw("data").U32le(data_size);
  SampleBytes(tag).Append(&b.str(), data_size);
  return b.str();
}

// Windows Media video: the ASF header object, then the data object.
std::string Asf(std::string_view tag, size_t size) {
  // The two headers take 30 and 50 bytes, so `size` must be at least 80; the subtractions are
  // unsigned and would wrap.
  Bytes b;
  b.Raw("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C").U64le(30).U32le(0).U8(1).U8(2);
  // The data object's length includes its own header: everything after the first 30 bytes.
  b.Raw("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C").U64le(size - 30);
  b.Zeros(16).U64le(0).U16le(0x0101);
  SampleBytes(tag).Append(&b.str(), size - b.size());
  return b.str();
}

// A 3GPP video from a phone camera: ftyp box, then the media data box.
std::string ThreeGp(std::string_view tag, size_t size) {
  Bytes b;
  // The ftyp box is 4 + 8 + 4 + 8 = 24 bytes, and its length field counts itself.
  b.U32be(24).Raw("ftyp3gp4").U32be(0x200).Raw("isom3gp4");
  // The media box takes the rest, with its own 8 bytes of length and name included. `size` must
  // therefore be at least 32.
  b.U32be(static_cast<uint32_t>(size - 24)).Raw("mdat");
  SampleBytes(tag).Append(&b.str(), size - b.size());
  return b.str();
}

// A program or library for the device's ARM processor: DOS and PE headers, two sections,
// then code that does not compress, with the module's description in it.
std::string PeImage(std::string_view tag, size_t size, bool dll, std::string_view description) {
  // Lays the file out as headers up to 0x400, generated code, and the last 0x200 bytes as the
  // resource section. `size` must be larger than 0x600, which the section sizes subtract from it.
  Bytes b;
  b.Raw("MZ").U16le(0x90).U16le(3).U16le(0).U16le(4).U16le(0).U16le(0xFFFF).U16le(0).U16le(0xB8);
  // Offset 0x3C holds the position of the PE header, which is why the DOS stub is padded to
  // exactly 0x80.
  b.PadTo(0x3C).U32le(0x80);
  b.Raw("\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21");
  b.Raw("This program cannot be run in DOS mode.\r\r\n$").PadTo(0x80);
  b.Raw("PE\0\0").U16le(0x01C2).U16le(2).U32le(0x4AD5F000).U32le(0).U32le(0);
  // 0xE0 announces the size of the optional header, and the padding to `optional` + 0xE0 below
  // keeps that promise, so the section table starts where a reader looks for it.
  b.U16le(0xE0).U16le(dll ? 0x210E : 0x010F);
  const size_t optional = b.size();
  b.U16le(0x010B).U8(8).U8(0).U32le(static_cast<uint32_t>(size - 0x400)).U32le(0x200).U32le(0);
  b.U32le(0x1000).U32le(0x1000).U32le(0x10000).U32le(dll ? 0x10000000 : 0x00010000);
  b.U32le(0x1000).U32le(0x200).U16le(5).U16le(2).U16le(0).U16le(0).U16le(5).U16le(2).U32le(0);
  b.U32le(static_cast<uint32_t>((size + 0xFFF) / 0x1000 * 0x1000 + 0x1000)).U32le(0x400).U32le(0);
  b.U16le(9).U16le(0).U32le(0x10000).U32le(0x1000).U32le(0x100000).U32le(0x1000).U32le(0).U32le(16);
  b.PadTo(optional + 0xE0);
  // The raw data of .text starts at 0x400 and is `size` - 0x600 long. It ends at `size` - 0x200,
  // where .rsrc begins, so the two sections and the headers fill the file without a gap.
  b.Fixed(".text", 8).U32le(static_cast<uint32_t>(size - 0x600)).U32le(0x1000);
  b.U32le(static_cast<uint32_t>(size - 0x600)).U32le(0x400).Zeros(12).U32le(0x60000020);
  b.Fixed(".rsrc", 8).U32le(0x200).U32le(0x1000 + static_cast<uint32_t>((size + 0xFFF) / 0x1000 * 0x1000));
  b.U32le(0x200).U32le(static_cast<uint32_t>(size - 0x200)).Zeros(12).U32le(0x40000040);
  b.PadTo(0x400);
  SampleBytes r(tag);
  // Fills exactly the .text section, so the description after it falls on the first byte of .rsrc.
  if (size > 0x600) r.Append(&b.str(), size - 0x600);
  b.Raw(description).PadTo(size);
  // PadTo never shortens. This cuts a description of more than 0x200 bytes, so that the file
  // always has the size its headers state.
  b.str().resize(size);
  return b.str();
}

std::string TrueTypeFont(std::string_view tag, size_t size) {
  static const char* const kTables[] = {"OS/2", "cmap", "glyf", "head", "hhea",
                                        "hmtx", "loca", "maxp", "name", "post"};
  Bytes b;
  // The three search fields follow from the 10 tables: the largest power of two in 10 is 8, so 8 *
  // 16 = 128, log2(8) = 3, and 160 - 128 = 32. They have to change with the number of tables.
  b.U32be(0x00010000).U16be(10).U16be(128).U16be(3).U16be(32);
  uint32_t offset = 12 + 16 * 10;
  // The header and directory take 172 bytes and the tables share the rest equally. For 20480 bytes
  // that is 2030 each, and the 8 bytes left over follow the last table. `size` must not be below
  // 172.
  const uint32_t each = static_cast<uint32_t>((size - offset) / 10);
  // The directory has to be sorted by name, in which capitals come first, so a new table must go
  // into its place in kTables.
  for (const char* t : kTables) {
    b.Raw(t).U32be(0x1D2C3B4A + offset).U32be(offset).U32be(each);
    offset += each;
  }
  SampleBytes(tag).Append(&b.str(), size - b.size());
  return b.str();
}

std::string Gif(std::string_view tag, size_t size, uint16_t width, uint16_t height) {
  Bytes b;
  // The flags 0xF7 announce a colour table of 256 entries; the first 768 of the generated bytes
  // serve as that table.
  b.Raw("GIF89a").U16le(width).U16le(height).U8(0xF7).U8(0).U8(0);
  // One byte stays free for the trailer. The header is 13 bytes, so `size` must be at least 14.
  SampleBytes(tag).Append(&b.str(), size - 1 - b.size());
  b.U8(0x3B);
  return b.str();
}

// A shell shortcut of the device: the length of the command line, '#', the command line.
std::string Shortcut(std::string_view command_line) {
  // The count includes the quotation marks: "\Windows\calc.exe" in quotes gives 19 and then the
  // '#'.
  return std::to_string(command_line.size()) + "#" + std::string(command_line);
}

std::string InternetShortcut(std::string_view url) {
  return "[InternetShortcut]\r\nURL=" + std::string(url) + "\r\n";
}

// The header of the browser's cache and history indexes.
std::string UrlCacheIndex(std::string_view tag, size_t size) {
  Bytes b;
  // The zero at the end of the literal is part of the signature, which makes it 28 bytes; `size`
  // must not be smaller.
  b.Raw("Client UrlCache MMF Ver 5.2\0");
  SampleBytes(tag).Append(&b.str(), size - b.size());
  return b.str();
}

// Content without any header, for files whose format does not matter to the sample.
std::string Random(std::string_view tag, size_t size) {
  std::string out;
  SampleBytes(tag).Append(&out, size);
  return out;
}

// Records of an application's data file: fixed-size, mostly text and zeros.
std::string RecordFile(std::string_view magic, std::string_view tag, int records) {
  // Each record is 4 + 8 + 116 = 128 bytes behind the magic and the count, so a four-letter magic
  // with 40 records gives 8 + 5120 = 5128 bytes.
  Bytes b;
  b.Raw(magic).U32le(static_cast<uint32_t>(records));
  SampleBytes r(tag);
  for (int i = 0; i < records; ++i) {
    b.U32le(static_cast<uint32_t>(i + 1)).U64le(134000000000000000ULL + r.Next() % 100000000000000ULL);
    // Drawn in a statement after the number above, which fixes the order of the draws. Sentences
    // are cut or padded to 116 bytes so that the record size holds.
    b.Fixed(Sentence(r), 116);
  }
  return b.str();
}

// ---------------------------------------------------------------------------------------
// Writing

// Local FILETIME of a calendar time.
FileTime At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
  SystemTime st;
  st.year = year;
  st.month = month;
  st.day = day;
  st.hour = hour;
  st.minute = minute;
  FileTime ft = 0;
  SystemTimeToFileTime(st, &ft);
  return ft;
}

// The date of the device's ROM image.
const FileTime kRomDate = At(2009, 10, 14, 12, 0);
// When the owner set the device up: the time of folders that hold nothing.
const FileTime kSetupDate = At(2025, 1, 10, 9, 0);

// The number of backslashes: "\A" gives 1 and "\A\B" gives 2, so a folder always counts higher
// than the one it lies in.
size_t Depth(std::u16string_view path) {
  size_t n = 0;
  for (const char16_t c : path) n += c == u'\\';
  return n;
}

// Writes files and folders, remembering the first error and doing nothing after it.
class SampleWriter {
 public:
  explicit SampleWriter(FileSystem& fs) : fs_(fs) {}
  ErrorCode error() const { return error_; }

  // Creates the folder and the folders on its way.
  void Folder(std::u16string_view path) {
    // The device's root always exists. An empty path arrives here as the parent of a file that
    // lies directly in the root.
    if (error_ || path.size() <= 1) return;
    // The search starts behind the leading backslash. "\A\B\C" is created as "\A", "\A\B" and,
    // when no further backslash is found, as the whole path.
    for (size_t at = path.find(u'\\', 1);; at = path.find(u'\\', at + 1)) {
      const std::u16string_view prefix = path.substr(0, at);
      const ErrorCode e = fs_.CreateDirectory(prefix);
      // Only folders that this writer really created are listed. A folder that was there before
      // keeps its time, and none is listed twice.
      if (e == 0) folders_.emplace_back(prefix);
      if (e != 0 && e != err::kAlreadyExists) {
        error_ = e;
        return;
      }
      if (at == std::u16string_view::npos) return;
    }
  }

  void File(std::u16string_view path, std::string_view bytes, FileTime when, uint32_t attributes = 0) {
    if (error_) return;
    Folder(path.substr(0, path.rfind(u'\\')));
    // Folder reports only through error_, so it has to be tested again before the file is created.
    if (error_) return;
    std::unique_ptr<platform::File> f;
    // A read-only file is created read-only: the host refuses to change the attributes
    // of a file that its owner can no longer write.
    if (Keep(fs_.CreateFile(path, kGenericWrite, kShareNone, CreateDisposition::kCreateNew,
                            attributes, &f))) {
      return;
    }
    uint32_t written = 0;
    if (Keep(f->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written))) return;
    // For the same reason a read-only file keeps the creation time it was made with.
    const FileTime* creation = (attributes & kAttrReadOnly) ? nullptr : &when;
    // A null creation time leaves that one unchanged. This comes after the write, which would
    // otherwise stamp the file with the time of the run.
    if (Keep(f->SetTimes(creation, &when, &when))) return;
    if (Keep(f->Close())) return;
    // Reached only when the file is complete, so a failed file does not count towards its folder's
    // time.
    Touch(path.substr(0, path.rfind(u'\\')), when);
  }

  // Gives every folder made here the time of its newest entry, as if the entries had
  // been written at their times; the host stamped them with the time of this run.
  void StampFolders() {
    std::vector<std::u16string> order = folders_;
    // Deepest folders first, because each one hands its time on to its parent. If "\A\B" has a
    // newest entry of time 5 and "\A" a file of time 3, B is stamped 5 and A is raised to 5 before
    // its own turn.
    std::stable_sort(order.begin(), order.end(),
                     [](const std::u16string& a, const std::u16string& b) { return Depth(a) > Depth(b); });
    for (const std::u16string& folder : order) {
      if (error_) return;
      const auto it = newest_.find(folder);
      // A folder into which nothing was written has no entry in newest_.
      const FileTime when = it != newest_.end() ? it->second : kSetupDate;
      // Must precede the parent's turn in this loop; the path above a folder in the root is empty,
      // and its entry is never read.
      Touch(folder.substr(0, folder.rfind(u'\\')), when);
      Keep(fs_.SetTimes(folder, &when, &when, &when));
    }
  }

  // A file of the ROM image: a system file that cannot be changed or deleted.
  void RomFile(std::u16string_view path, std::string_view bytes, bool hidden = false) {
    // Written as an ordinary file first, since its content and times must be in place before it
    // counts as ROM. The attributes follow and the ROM mark comes last.
    File(path, bytes, kRomDate);
    if (error_) return;
    if (Keep(fs_.SetAttributes(path, kAttrSystem | (hidden ? kAttrHidden : 0)))) return;
    Keep(fs_.SetInRom(path, true));
  }

 private:
  ErrorCode Keep(ErrorCode e) {
    if (e != 0 && error_ == 0) error_ = e;
    return e;
  }

  void Touch(const std::u16string_view folder, FileTime when) {
    // A folder seen for the first time starts at 0, so its first entry sets the time. The map
    // compares paths exactly, so callers must spell a folder the same way each time.
    FileTime& newest = newest_[std::u16string(folder)];
    if (when > newest) newest = when;
  }

  FileSystem& fs_;
  ErrorCode error_ = 0;
  std::vector<std::u16string> folders_;         // the folders created, in order
  std::map<std::u16string, FileTime> newest_;   // folder -> time of its newest entry
};

// Sets registry values key by key, remembering the first error.
class RegistryWriter {
 public:
  // Values go into the key opened last, so a call to Key must come before the first value. Calls
  // can be chained, and after the first error they have no effect.
  explicit RegistryWriter(Registry& registry) : registry_(registry) {}
  ErrorCode error() const { return error_; }

  // Opens (creating) the key that the following values go into.
  RegistryWriter& Key(RegRoot root, std::u16string_view path) {
    // If the key cannot be opened, key_ still names the previous one; the remembered error keeps
    // the following values out of it.
    if (error_ == 0) Keep(registry_.CreateKey(RegKey::Root(root), path, &key_));
    return *this;
  }
  RegistryWriter& Sz(std::u16string_view name, std::u16string_view text) {
    return Set(name, kRegSz, RegStringData(text));
  }
  RegistryWriter& ExpandSz(std::u16string_view name, std::u16string_view text) {
    return Set(name, kRegExpandSz, RegStringData(text));
  }
  RegistryWriter& Dword(std::u16string_view name, uint32_t value) {
    return Set(name, kRegDword, RegDwordData(value));
  }
  RegistryWriter& Binary(std::u16string_view name, std::vector<uint8_t> data) {
    return Set(name, kRegBinary, std::move(data));
  }
  RegistryWriter& MultiSz(std::u16string_view name, std::initializer_list<std::u16string> texts) {
    return Set(name, kRegMultiSz, RegMultiStringData(std::vector<std::u16string>(texts)));
  }
  // The typed setters end here with their data already encoded. It is public as well, for types
  // without a setter of their own, such as kRegNone.
  RegistryWriter& Set(std::u16string_view name, uint32_t type, const std::vector<uint8_t>& data) {
    if (error_ == 0) Keep(registry_.SetValue(key_, name, type, data.data(), data.size()));
    return *this;
  }

 private:
  void Keep(ErrorCode e) {
    if (e != 0 && error_ == 0) error_ = e;
  }

  Registry& registry_;
  RegKey key_;
  ErrorCode error_ = 0;
};

// Registry data that looks arbitrary yet is the same on each run, since it comes from the tag.
std::vector<uint8_t> RandomData(std::string_view tag, size_t size) {
  const std::string bytes = Random(tag, size);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The eight bytes lowest first, whatever the host's byte order.
std::vector<uint8_t> FileTimeData(FileTime ft) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(ft >> (8 * i)));
  return out;
}

// ---------------------------------------------------------------------------------------
// The content

void AddDocuments(SampleWriter& w) {
  // The fixed part reads like a real note, and Prose adds bulk that still compresses as text does.
  // Changing the tag would change that bulk.
  w.File(u"\\My Documents\\Meeting Notes.txt",
         "Meeting with the regional team, 12 February 2026\r\n"
         "Present: Alex, Priya, Tom, Mei\r\n\r\n"
         "1. Spring catalogue: proofs due on 2 March, print run of 5000.\r\n"
         "2. New supplier for packaging - Tom to ask for three quotes.\r\n"
         "3. Trade fair in Hamburg: stand booked, travel to be arranged.\r\n"
         "4. Next meeting: 12 March, 10:00, small conference room.\r\n\r\n" +
             Prose("meeting notes", 2400),
         At(2026, 2, 12, 11, 42));
  w.File(u"\\My Documents\\Shopping List.txt",
         "milk\r\nbread\r\neggs (12)\r\ncoffee beans\r\ntomatoes\r\nbasil\r\nolive oil\r\n"
         "batteries AA\r\nbirthday card for Anna\r\n",
         At(2026, 3, 1, 18, 5));
  w.File(u"\\My Documents\\To Do.txt",
         "- renew car insurance (before 31 March)\r\n- book dentist\r\n- send photos to Mum\r\n"
         "- back up the phone\r\n- return library books\r\n",
         At(2026, 2, 27, 8, 15));
  w.File(u"\\My Documents\\Phone Numbers.txt",
         "Priya Shah\t+44 20 7946 0112\r\nTom Becker\t+44 20 7946 0587\r\n"
         "Mei Lin\t+44 161 496 0234\r\nGarage\t+44 20 7946 0900\r\nDr. Hughes\t+44 20 7946 0455\r\n",
         At(2025, 11, 20, 19, 30));
  // An empty file, so the sample also covers content of length zero.
  w.File(u"\\My Documents\\New Note.txt", "", At(2026, 3, 4, 7, 58));
  // Lines in the document bodies end in a bare carriage return, unlike the text files with their
  // CR LF pairs.
  w.File(u"\\My Documents\\Business Plan 2026.doc",
         CompoundDocument("Business Plan 2026\r\r" + Prose("business plan", 12000, "\r")),
         At(2026, 1, 19, 16, 20));
  w.File(u"\\My Documents\\Budget 2026.xls",
         CompoundDocument("Month\tIncome\tExpenses\tBalance\rJanuary\t4200\t3150\t1050\r"
                          "February\t4200\t2980\t1220\rMarch\t4350\t3320\t1030\r"
                          "April\t4350\t3100\t1250\r" +
                          Prose("budget", 5000, "\r")),
         At(2026, 2, 2, 20, 11));
  w.File(u"\\My Documents\\Quarterly Report Q4 2025.pdf",
         Pdf("Quarterly Report Q4 2025", "quarterly report", 61440), At(2026, 1, 9, 9, 30));
  w.File(u"\\My Documents\\Templates\\Memo.doc",
         CompoundDocument("MEMO\r\rTo:\rFrom:\rDate:\rSubject:\r\r"), At(2009, 10, 14, 12, 0));
  w.File(u"\\My Documents\\Templates\\Meeting Notes.doc",
         CompoundDocument("Meeting Notes\r\rDate:\rAttendees:\rAgenda:\rAction items:\r"),
         At(2009, 10, 14, 12, 0));

  w.File(u"\\My Documents\\Personal\\Letter to Anna.doc",
         CompoundDocument("Dear Anna,\r\rthank you so much for the lovely weekend in Bath. The "
                          "walk along the river was the best part, and the cake was wonderful. "
                          "We must do it again in the summer.\r\rLove,\rAlex\r"),
         At(2025, 10, 5, 21, 14));
  w.File(u"\\My Documents\\Personal\\Recipes.txt",
         "Tomato soup\r\n  1 kg tomatoes, 1 onion, 2 cloves garlic, basil, olive oil, salt.\r\n"
         "  Roast the tomatoes for 30 minutes, blend with the onion and garlic, season.\r\n\r\n"
         "Lemon cake\r\n  200 g butter, 200 g sugar, 4 eggs, 200 g flour, 2 lemons.\r\n"
         "  Bake at 180 C for 45 minutes; pour lemon syrup over the warm cake.\r\n",
         At(2025, 9, 14, 17, 2));
  // The name contains letters outside ASCII, so paths must survive conversion between encodings.
  w.File(u"\\My Documents\\Personal\\R\u00e9sum\u00e9.doc",
         CompoundDocument("Alex Morgan\rProject Manager\r\rExperience\r" + Prose("resume", 3500, "\r")),
         At(2025, 6, 30, 22, 45));
  // The attribute is passed on to the creation of the file; no later call sets it.
  w.File(sample::kHiddenPath,
         "3 March 2026\r\nQuiet day. Finished the report at last and went for a long walk by "
         "the harbour. The light on the water in the evening was beautiful.\r\n\r\n" +
             Prose("diary", 1800),
         At(2026, 3, 3, 22, 10), kAttrHidden);
  // The one read-only file of the sample: File leaves its creation time alone, so only its other
  // times are the one given here.
  w.File(sample::kReadOnlyPath, Pdf("Tax Return 2025", "tax return", 18000), At(2025, 12, 18, 14, 0),
         kAttrReadOnly);
  w.File(u"\\My Documents\\Personal\\Passport Scan.jpg", Jpeg("passport scan", 38912, 800, 560),
         At(2025, 4, 2, 10, 12));
  // Nothing is ever put into this folder, so StampFolders gives it kSetupDate.
  w.Folder(u"\\My Documents\\My Ringtones");
}

void AddPictures(SampleWriter& w) {
  struct Photo {
    const char16_t* name;
    size_t size;
    FileTime when;
  };
  // Names are relative to My Pictures and may contain a folder, which SampleWriter creates on the
  // way.
  const Photo photos[] = {
      {u"Beach.jpg", 28672, At(2025, 7, 19, 15, 31)},
      {u"Family Dinner.jpg", 34816, At(2025, 12, 25, 19, 48)},
      {u"Garden.jpg", 19456, At(2025, 5, 11, 10, 3)},
      {u"Sunset over the Bay.jpg", 41984, At(2025, 8, 2, 21, 7)},
      {u"IMG_0142.jpg", 24576, At(2026, 1, 3, 13, 20)},
      {u"IMG_0143.jpg", 25088, At(2026, 1, 3, 13, 21)},
      {u"IMG_0144.jpg", 23552, At(2026, 1, 3, 13, 24)},
      {u"Holiday 2025\\Harbour.jpg", 31744, At(2025, 7, 21, 11, 15)},
      {u"Holiday 2025\\Lighthouse.jpg", 36864, At(2025, 7, 22, 16, 40)},
      {u"Holiday 2025\\Old Town.jpg", 29696, At(2025, 7, 23, 12, 5)},
      {u"Holiday 2025\\Boats.jpg", 27648, At(2025, 7, 24, 9, 55)},
  };
  for (const Photo& p : photos) {
    const std::u16string path = std::u16string(u"\\My Documents\\My Pictures\\") + p.name;
    // The whole path is the tag, so each photo gets bytes of its own, and renaming one changes its
    // content as well. The dimensions appear only in the header and have no influence on the size.
    w.File(path, Jpeg(ToUtf8(path), p.size, 640, 480), p.when);
  }
  w.File(sample::kPanoramaPath, Jpeg("panorama", 204800, 2560, 720), At(2025, 7, 25, 18, 30));
}

void AddMusicAndVideo(SampleWriter& w) {
  w.File(sample::kSongPath,
         Mp3("morning walk", 1048576, "Morning Walk", "The Harbour Lights", "Evening Tide", "2024"),
         At(2025, 3, 8, 12, 0));
  w.File(u"\\My Documents\\My Music\\Ringtone Classic.mp3",
         Mp3("ringtone classic", 32768, "Classic Ring", "Talvo Sounds", "Ringtones", "2023"),
         At(2025, 3, 8, 12, 5));
  w.File(u"\\My Documents\\My Music\\Doorbell.mp3",
         Mp3("doorbell", 8192, "Doorbell", "Talvo Sounds", "Ringtones", "2023"), At(2025, 3, 8, 12, 6));
  w.File(u"\\My Documents\\My Music\\Voice Note 01.wav", Wave("voice note", 40960),
         At(2026, 2, 20, 8, 41));
  // The playlist spells out the card's folder, while AddCardContent builds it from kCardName, so a
  // new card name or song title has to be changed here too.
  w.File(u"\\My Documents\\My Music\\Favourites.wpl",
         "<?wpl version=\"1.0\"?>\r\n<smil>\r\n  <head><title>Favourites</title></head>\r\n"
         "  <body>\r\n    <seq>\r\n      <media src=\"\\My Documents\\My Music\\Morning Walk.mp3\"/>\r\n"
         "      <media src=\"\\Storage Card\\Music\\The Harbour Lights\\Evening Tide\\01 Evening Tide.mp3\"/>\r\n"
         "    </seq>\r\n  </body>\r\n</smil>\r\n",
         At(2025, 3, 9, 20, 17));
  // Asf needs at least 80 bytes, which is the lower bound for kVideoSize.
  w.File(sample::kVideoPath, Asf("summer holiday", sample::kVideoSize), At(2025, 7, 26, 19, 2));
}

void AddWindows(SampleWriter& w) {
  struct Module {
    const char16_t* name;
    size_t size;
    bool dll;
    const char* description;
  };
  const Module modules[] = {
      {u"coredll.dll", 49152, true, "Core system library"},
      {u"pimstore.dll", 20480, true, "PIM store"},
      {u"cemapi.dll", 16384, true, "Messaging API"},
      {u"note_prj.dll", 6144, true, "Storage card enumeration"},
      {u"imaging.dll", 12288, true, "Imaging library"},
      {u"explorer.exe", 24576, false, "Shell"},
      {u"pword.exe", 18432, false, "Word Mobile"},
      {u"pxl.exe", 16384, false, "Excel Mobile"},
      {u"iexplore.exe", 20480, false, "Internet Explorer Mobile"},
      {u"tmail.exe", 14336, false, "Messaging"},
      {u"calc.exe", 6144, false, "Calculator"},
      {u"solitare.exe", 8192, false, "Solitaire"},
  };
  // `dll` does two jobs: it selects the header variant of the image and hides the file, so
  // libraries are hidden and programs are not.
  for (const Module& m : modules) {
    const std::u16string path = std::u16string(u"\\Windows\\") + m.name;
    w.RomFile(path, PeImage(ToUtf8(path), m.size, m.dll, m.description), m.dll);
  }
  w.RomFile(u"\\Windows\\wince.nls", Random("wince.nls", 8192), true);
  w.RomFile(u"\\Windows\\tahoma.ttf", TrueTypeFont("tahoma", 20480));
  w.RomFile(u"\\Windows\\tahomabd.ttf", TrueTypeFont("tahomabd", 18432));
  w.RomFile(u"\\Windows\\Alarm1.wav", Wave("alarm1", 6144));
  w.RomFile(u"\\Windows\\Ring-Ringer.wav", Wave("ringer", 10240));
  // The shortcuts of the built-in programs are ROM files too, and their targets are the modules
  // written above.
  w.RomFile(u"\\Windows\\Start Menu\\Programs\\Calculator.lnk", Shortcut("\"\\Windows\\calc.exe\""));
  w.RomFile(u"\\Windows\\Start Menu\\Programs\\Word Mobile.lnk", Shortcut("\"\\Windows\\pword.exe\""));
  w.RomFile(u"\\Windows\\Start Menu\\Programs\\Excel Mobile.lnk", Shortcut("\"\\Windows\\pxl.exe\""));
  w.RomFile(u"\\Windows\\Start Menu\\Programs\\Internet Explorer.lnk",
            Shortcut("\"\\Windows\\iexplore.exe\""));
  w.RomFile(u"\\Windows\\Start Menu\\Programs\\Messaging.lnk", Shortcut("\"\\Windows\\tmail.exe\""));
  w.RomFile(u"\\Windows\\Start Menu\\Programs\\Games\\Solitaire.lnk",
            Shortcut("\"\\Windows\\solitare.exe\""));

  // What the user and installed programs added.
  w.File(u"\\Windows\\Start Menu\\Programs\\Notes Plus.lnk",
         Shortcut("\"\\Program Files\\Notes Plus\\NotesPlus.exe\""), At(2025, 2, 14, 19, 12));
  w.File(u"\\Windows\\Start Menu\\Programs\\Talvo Gallery.lnk",
         Shortcut("\"\\Program Files\\Talvo Gallery\\Gallery.exe\""), At(2025, 4, 30, 18, 3));
  // Empty folders like this one have to be asked for by name; those with files come into being
  // through File.
  w.Folder(u"\\Windows\\StartUp");
  w.Folder(u"\\Windows\\Desktop");
  // Carries the same time as the document it points to, as if opening the document had made the
  // entry.
  w.File(u"\\Windows\\Recent\\Business Plan 2026.lnk",
         Shortcut("\"\\My Documents\\Business Plan 2026.doc\""), At(2026, 1, 19, 16, 20));
  w.File(u"\\Windows\\Recent\\Meeting Notes.lnk", Shortcut("\"\\My Documents\\Meeting Notes.txt\""),
         At(2026, 2, 12, 11, 42));
  w.File(u"\\Windows\\Favorites\\Talvo Software.url", InternetShortcut("http://www.talvo.example/"),
         At(2025, 2, 14, 19, 30));
  w.File(u"\\Windows\\Favorites\\Weather.url", InternetShortcut("http://weather.example.org/london"),
         At(2025, 5, 2, 7, 45));
  w.File(u"\\Windows\\Favorites\\News.url", InternetShortcut("http://news.example.com/mobile"),
         At(2025, 5, 2, 7, 46));
  w.File(u"\\Windows\\Fonts\\Segoe Script.ttf", TrueTypeFont("segoe script", 30720), At(2025, 2, 20, 21, 0));
  w.File(u"\\Windows\\userdict.dat", RecordFile("UDIC", "user dictionary", 40), At(2026, 3, 2, 17, 25));
  w.File(u"\\Windows\\Temp\\~WRL0001.tmp", Random("wrl0001", 3072), At(2026, 3, 4, 9, 12));
  // This also creates the Attachments folder, which AddMail later writes into without creating it.
  w.File(u"\\Windows\\Messaging\\Attachments\\att00012.jpg", Jpeg("attachment", 21504, 640, 480),
         At(2026, 2, 11, 14, 33));
  w.File(u"\\Windows\\Messaging\\Attachments\\att00013.txt",
         "Hi Alex, here are the figures for the spring catalogue. Regards, Priya\r\n",
         At(2026, 2, 11, 14, 35));
  // The common start of the cache paths. Its files are ordinary ones, so the folders on the way
  // are created with the first of them.
  const std::u16string cache = u"\\Windows\\Profiles\\guest\\Temporary Internet Files\\Content.IE5\\";
  w.File(cache + u"index.dat", UrlCacheIndex("cache index", 8192),
         At(2026, 3, 3, 20, 2));
  w.File(cache + u"K3J8QW2A\\logo[1].gif", Gif("logo", 4096, 120, 40), At(2026, 3, 3, 20, 1));
  w.File(cache + u"K3J8QW2A\\news[1].htm",
         "<html><head><title>News</title></head><body><h1>Today</h1><p>" + Prose("news page", 3000, "\n") +
             "</p></body></html>\n",
         At(2026, 3, 3, 20, 1));
  w.File(u"\\Windows\\Profiles\\guest\\Cookies\\alex@weather.example[1].txt",
         "city\nlondon\nweather.example.org/\n1024\n3567587328\n31157919\n2985326080\n31133012\n*\n",
         At(2026, 3, 3, 20, 0));
  w.File(u"\\Windows\\Profiles\\guest\\History\\History.IE5\\index.dat",
         UrlCacheIndex("history index", 4096), At(2026, 3, 3, 20, 2));
  w.File(u"\\Windows\\ActiveSync\\CtrlLog1.txt", Prose("activesync log", 1500), At(2026, 2, 28, 22, 0));
  // The name has spaces and no extension, which code that splits paths must cope with.
  w.File(u"\\Windows\\MsgQueueDataFileMicrosoft Text SMS Protocol", Random("sms queue", 4096),
         At(2026, 3, 4, 6, 30));
}

void AddProgramsAndData(SampleWriter& w) {
  w.File(u"\\Program Files\\Notes Plus\\NotesPlus.exe",
         PeImage("notesplus.exe", 53248, false, "Notes Plus 2.4"), At(2025, 2, 14, 19, 11));
  // The registry refers to this path twice, as the class's server and as the Today item's library.
  w.File(u"\\Program Files\\Notes Plus\\NotesPlus.dll",
         PeImage("notesplus.dll", 24576, true, "Notes Plus Today item"), At(2025, 2, 14, 19, 11));
  w.File(u"\\Program Files\\Notes Plus\\Readme.txt",
         "Notes Plus 2.4\r\n\r\nA simple note taker with folders, search and a Today item.\r\n"
         "Tap and hold a note for more commands.\r\n",
         At(2025, 2, 14, 19, 11));
  w.File(u"\\Program Files\\Notes Plus\\Settings.ini",
         "[General]\r\nFontSize=9\r\nWordWrap=1\r\nDataFolder=\\Application Data\\Notes Plus\r\n",
         At(2025, 11, 2, 8, 0));
  w.File(u"\\Program Files\\Talvo Gallery\\Gallery.exe", PeImage("gallery.exe", 30720, false, "Talvo Gallery"),
         At(2025, 4, 30, 18, 2));
  w.File(u"\\Program Files\\Talvo Gallery\\ImgCache\\00000001.thm", Random("thumb 1", 6144),
         At(2026, 1, 3, 13, 30));
  w.File(u"\\Program Files\\Talvo Gallery\\ImgCache\\00000002.thm", Random("thumb 2", 6144),
         At(2026, 1, 3, 13, 30));

  // 160 records of 128 bytes and 8 bytes in front make 20488 bytes.
  w.File(u"\\Application Data\\Notes Plus\\Notes.dat", RecordFile("NPDB", "notes data", 160),
         At(2026, 3, 4, 7, 59));
  w.File(u"\\Application Data\\Notes Plus\\Prefs.xml",
         "<?xml version=\"1.0\"?>\r\n<prefs>\r\n  <sort>date</sort>\r\n  <preview lines=\"2\"/>\r\n"
         "  <folder name=\"Work\"/>\r\n  <folder name=\"Home\"/>\r\n</prefs>\r\n",
         At(2025, 11, 2, 8, 1));
  // Names the camera folder of the card in full, so it has to agree with kCardName and with the
  // paths in AddCardContent.
  w.File(u"\\Application Data\\Talvo Gallery\\Albums.xml",
         "<?xml version=\"1.0\"?>\r\n<albums>\r\n  <album name=\"Holiday 2025\" "
         "folder=\"\\My Documents\\My Pictures\\Holiday 2025\"/>\r\n"
         "  <album name=\"Camera\" folder=\"\\Storage Card\\DCIM\\100MEDIA\"/>\r\n</albums>\r\n",
         At(2025, 8, 1, 20, 20));
  w.File(u"\\Application Data\\Volatile\\smsq.tmp", Random("volatile sms", 1024), At(2026, 3, 4, 6, 31));
  w.File(u"\\Temp\\setup.log",
         "Installing Notes Plus 2.4\r\nCopying files... done\r\nRegistering Today item... done\r\n",
         At(2025, 2, 14, 19, 12));
  w.File(u"\\Temp\\cab0001.tmp", Random("cab tmp", 2048), At(2025, 2, 14, 19, 10));
  // The database volume arrives with the object store; the folder is the device's own.
  w.Folder(u"\\Documents and Settings");
}

void AddCardContent(SampleWriter& w) {
  // The card must already be in the device under this name; PopulateSampleDevice inserts it before
  // anything is written.
  const std::u16string card = u"\\" + std::u16string(sample::kCardName);
  for (int i = 1; i <= 5; ++i) {
    // The single digit after "000" limits the loop to nine pictures. The name without the card's
    // folder is the tag, so another card name leaves the bytes alone.
    const std::u16string name = u"\\DCIM\\100MEDIA\\IMAG000" + ToU16(static_cast<uint64_t>(i)) + u".jpg";
    // The sizes grow from 24576 to 40960 bytes and the minutes run from 11 to 15, so no two of
    // these pictures agree in size or time.
    w.File(card + name, Jpeg(ToUtf8(name), 20480 + 4096 * static_cast<size_t>(i), 1600, 1200),
           At(2026, 2, 14, 10, static_cast<uint16_t>(10 + i)));
  }
  w.File(card + u"\\DCIM\\100MEDIA\\IMAG0006.jpg", Jpeg("imag0006", 163840, 2592, 1944),
         At(2026, 2, 14, 10, 30));
  const std::u16string album = card + u"\\Music\\The Harbour Lights\\Evening Tide\\";
  w.File(album + u"01 Evening Tide.mp3",
         Mp3("evening tide", 634880, "Evening Tide", "The Harbour Lights", "Evening Tide", "2024"),
         At(2025, 3, 8, 12, 1));
  w.File(album + u"02 Intro (Reprise).mp3",
         Mp3("intro reprise", 30720, "Intro (Reprise)", "The Harbour Lights", "Evening Tide", "2024"),
         At(2025, 3, 8, 12, 2));
  w.File(card + u"\\Documents\\Travel Plans.doc",
         CompoundDocument("Hamburg trade fair\r\rFlight on 14 April, 07:35 from Heathrow.\r" +
                          Prose("travel plans", 4000, "\r")),
         At(2026, 2, 25, 21, 5));
  w.File(card + u"\\Documents\\Packing List.txt",
         "passport\r\nchargers\r\nbusiness cards\r\nsamples (2 boxes)\r\numbrella\r\n",
         At(2026, 2, 25, 21, 9));
  // At 2.5 MiB this is the largest item on the card.
  w.File(card + u"\\Video\\Birthday Party.3gp", ThreeGp("birthday party", 2621440), At(2025, 9, 6, 16, 44));
}

ErrorCode AddRegistry(Registry& registry, const std::u16string& device_name) {
  // One writer serves all the roots: each Key call names its root, and a single error check at the
  // end covers every value.
  RegistryWriter r(registry);
  constexpr RegRoot kCR = RegRoot::kClassesRoot;
  constexpr RegRoot kCU = RegRoot::kCurrentUser;
  constexpr RegRoot kLM = RegRoot::kLocalMachine;
  constexpr RegRoot kU = RegRoot::kUsers;

  // File types and their programs.
  struct FileType {
    const char16_t* extension;
    const char16_t* type;
    const char16_t* description;
    const char16_t* command;
  };
  const FileType types[] = {
      {u".txt", u"txtfile", u"Text Document", u"pword.exe -opendoc \"%1\""},
      {u".doc", u"docfile", u"Word Document", u"\"\\Windows\\pword.exe\" -opendoc \"%1\""},
      {u".xls", u"xlsfile", u"Excel Workbook", u"\"\\Windows\\pxl.exe\" -opendoc \"%1\""},
      {u".jpg", u"jpegfile", u"JPEG Image", u"\"\\Program Files\\Talvo Gallery\\Gallery.exe\" \"%1\""},
      {u".mp3", u"mp3file", u"MP3 Audio", u"wmplayer.exe \"%1\""},
      {u".wmv", u"wmvfile", u"Windows Media Video", u"wmplayer.exe \"%1\""},
      {u".htm", u"htmlfile", u"HTML Document", u"iexplore.exe file:%1"},
  };
  // Links each extension to its type and the type to its description, icon and command. The
  // extension's key and the type's key are separate, which is why both are opened.
  for (const FileType& t : types) {
    r.Key(kCR, t.extension).Sz(u"", t.type);
    r.Key(kCR, t.type).Sz(u"", t.description).Binary(u"EditFlags", {0x00, 0x00, 0x01, 0x00});
    r.Key(kCR, std::u16string(t.type) + u"\\DefaultIcon").Sz(u"", u"\\Windows\\shellres.dll,-102");
    r.Key(kCR, std::u16string(t.type) + u"\\Shell\\Open\\Command").Sz(u"", t.command);
  }
  // The loop has made this key already; Key opens it again and the new value joins the one that is
  // there.
  r.Key(kCR, u".txt").Sz(u"Content Type", u"text/plain");
  r.Key(kCR, u".jpg").Sz(u"Content Type", u"image/jpeg");
  r.Key(kCR, u".lnk").Sz(u"", u"lnkfile");
  // NeverShowExt matters by being present; it has no type and no data.
  r.Key(kCR, u"lnkfile").Sz(u"", u"Shortcut").Sz(u"IsShortcut", u"").Set(u"NeverShowExt", kRegNone, {});
  r.Key(kCR, u".url").Sz(u"", u"InternetShortcut");
  r.Key(kCR, u"CLSID\\{F3E1B4A0-6C2D-4E8B-9A75-3D0C8E2B1F46}").Sz(u"", u"Notes Plus Today Item");
  // The class and the library have to agree: this is the file that AddProgramsAndData writes for
  // Notes Plus.
  r.Key(kCR, u"CLSID\\{F3E1B4A0-6C2D-4E8B-9A75-3D0C8E2B1F46}\\InprocServer32")
      .Sz(u"", u"\\Program Files\\Notes Plus\\NotesPlus.dll")
      .Sz(u"ThreadingModel", u"Both");

  // The user: owner, control panel, shell folders, programs.
  r.Key(kCU, u"ControlPanel\\Owner")
      .Sz(u"Owner", sample::kOwnerName)
      .Sz(u"Notes", u"If found, please call +44 20 7946 0321. Thank you!")
      .Dword(u"PowerUp", 1);
  // Each call returns the writer, so the values of a chain go into the key named at its start.
  r.Key(kCU, u"ControlPanel\\Volume").Dword(u"Volume", 0xCCCCCCCC).Dword(u"Screen", 0x10002).Dword(u"Key", 2);
  r.Key(kCU, u"ControlPanel\\Backlight")
      .Dword(u"BatteryTimeout", 30)
      .Dword(u"ACTimeout", 60)
      .Dword(u"UseBattery", 1)
      .Dword(u"UseExt", 1)
      .Dword(u"Brightness", 80);
  // Both sounds named here and in the next key are ROM files from AddWindows.
  r.Key(kCU, u"ControlPanel\\Sounds\\RingTone0").Sz(u"Sound", u"\\Windows\\Ring-Ringer.wav").Sz(u"Script", u"p");
  r.Key(kCU, u"ControlPanel\\Sounds\\Reminders").Sz(u"Sound", u"\\Windows\\Alarm1.wav").Dword(u"Repeat", 0);
  r.Key(kCU, u"ControlPanel\\Keybd").Dword(u"InitialDelay", 500).Dword(u"RepeatRate", 20);
  r.Key(kCU, u"ControlPanel\\Appearance").Binary(u"Scheme", RandomData("color scheme", 160));
  r.Key(kCU, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")
      .Sz(u"Cache", u"\\Windows\\Profiles\\guest\\Temporary Internet Files")
      .Sz(u"Cookies", u"\\Windows\\Profiles\\guest\\Cookies")
      .Sz(u"History", u"\\Windows\\Profiles\\guest\\History")
      .Sz(u"Personal", u"\\My Documents")
      .Sz(u"My Music", u"\\My Documents\\My Music")
      .Sz(u"My Pictures", u"\\My Documents\\My Pictures")
      .Sz(u"My Video", u"\\My Documents\\My Videos")
      .Sz(u"AppData", u"\\Application Data")
      .Sz(u"Favorites", u"\\Windows\\Favorites")
      .Sz(u"Fonts", u"\\Windows\\Fonts")
      .Sz(u"Programs", u"\\Windows\\Start Menu\\Programs")
      .Sz(u"Start Menu", u"\\Windows\\Start Menu")
      .Sz(u"Startup", u"\\Windows\\StartUp")
      .Sz(u"Desktop", u"\\Windows\\Desktop")
      .Sz(u"Recent", u"\\Windows\\Recent");
  // Where systems before 5.2 keep the messaging folders.
  r.Key(kCU, u"Software\\Microsoft\\MAPI")
      .Sz(u"AttachPath", u"\\Windows\\Messaging\\Attachments")
      .Sz(u"PropertyPath", u"\\Windows\\Messaging");
  r.Key(kCU, u"Software\\Microsoft\\Today")
      .Sz(u"Skin", u"\\Windows\\stwater_240_320.tsk")
      .Dword(u"DPI", 96)
      .Dword(u"UseStartImage", 1)
      .Sz(u"Wall", u"\\My Documents\\My Pictures\\Beach.jpg")
      .Sz(u"WallFile", u"\\Windows\\tdycust.gif")
      .Sz(u"Watermark", u"\\Windows\\stwater_240_320.jpg");
  // Recent documents are named by their paths: value names with backslashes.
  r.Key(kCU, u"Software\\Microsoft\\Word Mobile\\Recent")
      .Binary(u"\\My Documents\\Business Plan 2026.doc", FileTimeData(At(2026, 1, 19, 16, 20)))
      .Binary(u"\\My Documents\\Personal\\Letter to Anna.doc", FileTimeData(At(2025, 10, 5, 21, 14)));
  // LastFile names a document that AddDocuments writes, so the path should change along with it.
  r.Key(kCU, u"Software\\Notes Plus\\Settings")
      .Sz(u"LastFile", u"\\My Documents\\Meeting Notes.txt")
      .Dword(u"FontSize", 9)
      .Dword(u"WordWrap", 1)
      .Binary(u"WindowPos", {0, 0, 0, 0, 26, 0, 0, 0, 240, 0, 0, 0, 0x22, 0x01, 0, 0});
  // The second of the recent folders lies on the card and is written out in full, apart from
  // kCardName.
  r.Key(kCU, u"Software\\Talvo Gallery")
      .Sz(u"Folder", u"\\My Documents\\My Pictures")
      .Dword(u"ThumbSize", 64)
      .MultiSz(u"Recent Folders", {u"\\My Documents\\My Pictures\\Holiday 2025", u"\\Storage Card\\DCIM\\100MEDIA"});
  // The key data is generated from tags like other sample bytes, so it is the same on each sample
  // device and protects nothing.
  r.Key(kCU, u"Comm\\Security\\Crypto\\UserKeys\\SymbolSecurity")
      .Binary(u"EPvK", RandomData("symbol private key", 64))
      .Binary(u"EPbK", RandomData("symbol public key", 32));
  r.Key(kCU, u"Comm\\Security\\Crypto\\UserKeys\\*Default*")
      .Binary(u"EPvK", RandomData("default private key", 64))
      .Binary(u"EPbK", RandomData("default public key", 32));
  r.Key(kCU, u"Performance").Dword(u"EnableLog", 0).Dword(u"Samples", 1284);
  r.Key(kCU, u"System\\State\\Shell").Sz(u"Active Application", u"Today");

  // The machine: identity, storage, state, drivers, services, installed programs.
  r.Key(kLM, u"Ident").Sz(u"Name", device_name).Sz(u"Desc", u"Pocket PC").Sz(u"OrigName", u"Pocket_PC");
  // The folder of this volume is created by AddProgramsAndData.
  r.Key(kLM, u"System\\ObjectStore").Sz(u"DefaultDBVol", u"\\Documents and Settings\\default.vol");
  r.Key(kLM, u"init\\BootVars")
      .Sz(u"SystemHive", u"Documents and Settings\\system.hv")
      .Dword(u"Start DevMgr", 1)
      .Dword(u"RegistryFlags", 1);
  r.Key(kLM, u"System\\Inbox\\Settings")
      .Sz(u"AttachPath", u"\\Windows\\Messaging\\Attachments")
      .Sz(u"PropertyPath", u"\\Windows\\Messaging");
  r.Key(kLM, u"System\\State\\Phone")
      .Dword(u"Status", 0)
      .Dword(u"Active Call Count", 0)
      .Dword(u"Missed Call Count", 2)
      .Dword(u"Signal Strength", 78)
      .Sz(u"Current Operator Name", u"Talvo Mobile");
  r.Key(kLM, u"System\\State\\ActiveSync").Dword(u"Synchronizing", 0);
  r.Key(kLM, u"System\\State\\Battery").Dword(u"Main", 87).Dword(u"Backup", 100).Dword(u"Charging", 0);
  r.Key(kLM, u"System\\CurrentControlSet\\Control\\Power\\Timeouts")
      .Dword(u"BattSuspendTimeout", 180)
      .Dword(u"ACSuspendTimeout", 0)
      .Dword(u"BattUserIdle", 30)
      .Dword(u"ACUserIdle", 60);
  // Folder must be the name under which the card was inserted, so both take it from kCardName.
  r.Key(kLM, u"System\\StorageManager\\Profiles\\SDMemory")
      .Sz(u"Name", u"SD Memory Card")
      .Sz(u"Folder", sample::kCardName)
      .Sz(u"DefaultFileSystem", u"FATFS")
      .Dword(u"AutoMount", 1);
  r.Key(kLM, u"Drivers\\BuiltIn\\SDHC")
      .Sz(u"Dll", u"sdhc.dll")
      .Sz(u"Prefix", u"HSC")
      .Dword(u"Index", 1)
      .Dword(u"Order", 21)
      .MultiSz(u"IClass", {u"{A4E7EDDA-E575-4252-9D6B-4195D48BB865}"});
  r.Key(kLM, u"Drivers\\BuiltIn\\Battery")
      .Sz(u"Dll", u"battdrvr.dll")
      .Sz(u"Prefix", u"BAT")
      .Dword(u"Index", 1)
      .Dword(u"Priority256", 0xAA)
      .MultiSz(u"IClass", {u"{DD176277-CD34-4980-91EE-67DBEF3D8913}", u"{A32942B7-920C-486B-B0E6-92A702A99B35}"});
  // The name is made of the driver's prefix and index: HSC and 1 from the SDHC key give "HSC1:".
  // The battery below gives "BAT1:" in the same way.
  r.Key(kLM, u"Drivers\\Active\\01")
      .Sz(u"Key", u"Drivers\\BuiltIn\\SDHC")
      .Sz(u"Name", u"HSC1:")
      .Dword(u"Hnd", 0x0004A2B0)
      .Dword(u"ClientInfo", 0);
  r.Key(kLM, u"Drivers\\Active\\02")
      .Sz(u"Key", u"Drivers\\BuiltIn\\Battery")
      .Sz(u"Name", u"BAT1:")
      .Dword(u"Hnd", 0x0004A3F0)
      .Dword(u"ClientInfo", 0);
  r.Key(kLM, u"Services\\TIMESVC")
      .Sz(u"Dll", u"timesvc.dll")
      .Sz(u"Prefix", u"NTP")
      .Dword(u"Index", 0)
      .Dword(u"Keep", 1)
      .Dword(u"Order", 60);
  r.Key(kLM, u"Services\\HTTPD").Sz(u"Dll", u"httpd.dll").Sz(u"Prefix", u"HTP").Dword(u"Index", 0).Dword(u"IsEnabled", 0);
  r.Key(kLM, u"Software\\Microsoft\\Windows\\CurrentVersion")
      .Sz(u"ProgramFilesDir", u"\\Program Files")
      .ExpandSz(u"CommonFilesDir", u"%ProgramFiles%\\Common Files");
  // The quotation marks belong to the key's name, so a reader must not strip them.
  r.Key(kLM, u"Software\\Microsoft\\Today\\Items\\\"Calendar\"")
      .Dword(u"Type", 1)
      .Dword(u"Order", 1)
      .Dword(u"Enabled", 1)
      .Dword(u"Flags", 0);
  r.Key(kLM, u"Software\\Microsoft\\Today\\Items\\Notes Plus")
      .Dword(u"Type", 4)
      .Sz(u"DLL", u"\\Program Files\\Notes Plus\\NotesPlus.dll")
      .Dword(u"Order", 5)
      .Dword(u"Enabled", 1)
      .Dword(u"Options", 0);
  {
    // An alarm of the clock: the handle record holds the notification's identifier at 16.
    std::vector<uint8_t> alarm = {0x14, 0, 0, 0, 0x01, 0, 0, 0, 0x30, 0x75, 0, 0, 0, 0, 0, 0, 0x2A, 0x00, 0x01, 0x80};
    // The identifier in the last four bytes is only provisional: AddNotificationReferences reads
    // this value back and overwrites offsets 16 to 19 once the notification record exists.
    r.Key(kLM, u"Software\\Microsoft\\Clock\\0")
        .Binary(u"AlarmHandle", alarm)
        .Dword(u"AlarmFlags", 1)
        .Sz(u"AlarmDesc", u"Wake up");
  }
  r.Key(kLM, u"Software\\Apps\\Talvo Software Notes Plus")
      .Dword(u"Instl", 1)
      .Sz(u"InstallDir", u"\\Program Files\\Notes Plus")
      .Sz(u"CabFile", u"NotesPlus.cab");
  r.Key(kLM, u"Software\\Apps\\Talvo Gallery").Dword(u"Instl", 1).Sz(u"InstallDir", u"\\Program Files\\Talvo Gallery");
  r.Key(kLM, u"Comm\\Tcpip\\Parms").Dword(u"DefaultTTL", 128).MultiSz(u"SearchList", {u"home.lan", u"talvo.example"});

  // Other users' defaults.
  r.Key(kU, u".Default\\ControlPanel\\International").Sz(u"LocaleName", u"en-US").Dword(u"Locale", 0x409);
  r.Key(kU, u".Default\\Software\\Microsoft\\Shell").Dword(u"ShowExtensions", 0);

  // After a failed step the remaining calls did nothing, so this returns the cause and not a later
  // effect. The flush runs only on a complete registry.
  if (r.error()) return r.error();
  return registry.Flush(RegKey::Root(kLM));
}

}  // namespace

// Runs the builders in the order their results depend on. It stops at the first error and removes
// nothing, so a device that failed here is only partly filled.
ErrorCode PopulateSampleDevice(Device& device) {
  CardConfig card;
  card.folder_name = std::u16string(sample::kCardName);
  card.manufacturer_id = std::string(sample::kCardManufacturer);
  card.serial_number = std::string(sample::kCardSerial);
  card.capacity = sample::kCardCapacity;
  card.inserted = true;
  // Inserting the card comes first, so that its folder stands for the card by the time
  // AddCardContent writes there.
  if (ErrorCode e = device.AddCard(card)) return e;

  // One writer for all the files, because StampFolders needs the full list of folders and their
  // newest entries.
  SampleWriter w(device.files());
  AddDocuments(w);
  AddPictures(w);
  AddMusicAndVideo(w);
  AddWindows(w);
  AddProgramsAndData(w);
  AddCardContent(w);
  // The object store's folder is stamped like the others.
  w.Folder(u"\\Documents and Settings");
  // The builders return nothing; their first error waits in the writer until it is read here.
  if (w.error()) return w.error();
  NotificationIds notifications;
  // Comes after the files, because AddMail writes an attachment into a folder that AddWindows
  // made, and before the stamping, because the message files change the time of their folder.
  if (ErrorCode e = AddSampleDatabases(device, &notifications)) return e;
  // From here on nothing may be written to the folders listed in the writer, or the host would
  // stamp them anew.
  w.StampFolders();
  if (w.error()) return w.error();
  // Without a name in the configuration the device is called "Pocket PC". The registry is written
  // before the references below, which patch its alarm value.
  if (ErrorCode e = AddRegistry(device.registry(), FromUtf8(device.config().GetString("device", "name", "Pocket PC")))) {
    return e;
  }
  // Joins the two halves: the identifiers that the object store assigned go into the registry
  // values that refer to them.
  return AddNotificationReferences(device, notifications);
}

// *out is set only when the device is complete. After an error it keeps what it held, and the
// half-built device object is destroyed on return.
ErrorCode CreateSampleDevice(const std::string& host_root, std::unique_ptr<Device>* out) {
  std::unique_ptr<Device> device;
  if (ErrorCode e = Device::Create(host_root, &device)) return e;
  if (ErrorCode e = PopulateSampleDevice(*device)) return e;
  *out = std::move(device);
  return 0;
}

}  // namespace talvo::sample
