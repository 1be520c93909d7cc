/*
 * Checks the code page 437 conversions in both directions. A table pins single glyphs in UTF-8 and
 * ASCII mode, a loop holds all 256 codes to one visible character each, and further tests convert
 * whole texts and read glyphs back into codes. The loop relies on DecodeUtf8 and IsControl, which
 * are written here so that the renderer is not judged by its own tables.
 */
#include "util/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace brdshufl::util {
namespace {

struct GlyphCase {
  uint8_t code;
  const char* utf8;
  const char* ascii;
};

class Cp437GlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437GlyphTest, RendersInBothModes) {
  const GlyphCase& c = GetParam();
  const std::string byte(1, static_cast<char>(c.code));
  EXPECT_EQ(RenderCp437(byte, true), c.utf8);
  EXPECT_EQ(RenderCp437(byte, false), c.ascii);
}

// The ASCII column shows the rule for the fallback: just codes 22 and 16 have a substitute of
// their own, while other codes outside 32 to 126 give "?", even code 0, which is a blank in UTF-8
// mode.
INSTANTIATE_TEST_SUITE_P(Cases, Cp437GlyphTest,
                         ::testing::Values(GlyphCase{22, "\u25ac", "-"},    // ▬ progress marker
                                           GlyphCase{16, "\u25ba", ">"},    // ► error marker
                                           GlyphCase{0, " ", "?"},          // shows as a blank
                                           GlyphCase{1, "\u263a", "?"},     // ☺
                                           GlyphCase{26, "\u2192", "?"},    // → (Ctrl-Z)
                                           GlyphCase{0x7F, "\u2302", "?"},  // ⌂
                                           GlyphCase{0x80, "\u00c7", "?"},  // Ç
                                           GlyphCase{0xB0, "\u2591", "?"},  // ░
                                           GlyphCase{0xC4, "\u2500", "?"},  // ─
                                           GlyphCase{0xE1, "\u00df", "?"},  // ß
                                           GlyphCase{0xFF, "\u00a0", "?"},  // no-break space
                                           GlyphCase{'A', "A", "A"}, GlyphCase{'~', "~", "~"},
                                           GlyphCase{'\\', "\\", "\\"}));

// Decodes one UTF-8 sequence at `pos`; returns the code point and moves `pos`, or -1 when the
// bytes there are not a valid, shortest-form sequence.
long DecodeUtf8(const std::string& text, size_t& pos) {
  const auto lead = static_cast<uint8_t>(text[pos]);
  size_t length = 0;
  long value = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else {
    // Four-byte sequences end here along with stray continuation bytes; the glyphs of code page
    // 437 all lie below U+10000, so three bytes are enough.
    return -1;
  }
  if (pos + length > text.size()) return -1;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return -1;
    value = (value << 6) | (next & 0x3F);
  }
  // Refuses overlong forms: C1 81 decodes to 0x41, which is below 0x80 and should have been a
  // single byte.
  const long shortest = length == 1 ? 0 : length == 2 ? 0x80 : 0x800;
  if (value < shortest) return -1;
  pos += length;
  return value;
}

// 0xA0 is outside the range on purpose: code 255 renders as the no-break space and must pass.
bool IsControl(long code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
}

TEST(Cp437Test, EveryByteRendersAsOneVisibleCharacter) {
  for (int code = 0; code < 256; ++code) {
    const std::string byte(1, static_cast<char>(code));

    const std::string utf8 = RenderCp437(byte, true);
    size_t pos = 0;
    const long code_point = DecodeUtf8(utf8, pos);
    EXPECT_NE(code_point, -1) << "code " << code;
    EXPECT_EQ(pos, utf8.size()) << "code " << code << " gives more than one character";
    EXPECT_FALSE(IsControl(code_point)) << "code " << code;

    const std::string ascii = RenderCp437(byte, false);
    // An assertion that ends the test, because the next lines read ascii[0].
    ASSERT_EQ(ascii.size(), 1u) << "code " << code;
    EXPECT_GE(ascii[0], 32) << "code " << code;
    EXPECT_LT(ascii[0], 127) << "code " << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(ascii, byte);
    }
  }
}

TEST(Cp437Test, RendersTextCharacterByCharacter) {
  // The literal is split because "e" is a hexadecimal digit and would otherwise be taken into the
  // \xE1 escape.
  EXPECT_EQ(RenderCp437("\x16 Stra\xE1"
                        "e\x10",
                        true),
            "\u25ac Stra\u00dfe\u25ba");
  EXPECT_EQ(RenderCp437("\x16 Stra\xE1"
                        "e\x10",
                        false),
            "- Stra?e>");
  EXPECT_EQ(RenderCp437("", true), "");
}

// Every code beyond ASCII comes back from its glyph, so a name saved as UTF-8 reads as it was.
TEST(Cp437Test, Utf8OfEveryGlyphReadsBackAsItsCode) {
  // Starts at 128 because lower codes need not come back: code 0 renders as a blank, which reads
  // as 32.
  for (int code = 128; code < 256; ++code) {
    const std::string byte(1, static_cast<char>(code));
    EXPECT_EQ(Cp437FromUtf8(RenderCp437(byte, true)), byte) << code;
  }
  EXPECT_EQ(Cp437FromUtf8("Caf\u00e9 Talk \u25ba"), "Caf\x82 Talk \x10");
  EXPECT_EQ(Cp437FromUtf8("Plain ASCII"), "Plain ASCII");
}

TEST(Cp437Test, TextThatIsNoGlyphOfThePcDoesNotRead) {
  // In turn: a character the code page lacks, a continuation byte without a lead, and two
  // sequences cut short.
  for (const char* text : {"\u20ac", "Caf\x82", "\xC3", "\xE2\x96"}) {
    EXPECT_EQ(Cp437FromUtf8(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace brdshufl::util
