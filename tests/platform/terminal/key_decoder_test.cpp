/*
 * Checks how raw terminal bytes become PC keys: plain characters as one-byte code page 437
 * strings, cursor and function keys as extended keys with a scan code. Bytes go in through Feed,
 * finished keys queue up for TakeKey, and Timeout settles what is still undecided. The table runs
 * whole inputs through that cycle in one go; the two tests after it look at the decoder between
 * the steps.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::ExtendedKey;

// Every key the bytes make, with a timeout after the last byte as the
// keyboard gives one when nothing more comes.
std::vector<std::string> Decode(const std::string& bytes) {
  qv::KeyDecoder decoder;
  decoder.Feed(bytes);
  // Must come before the keys are collected: only now does a held lone Escape become a key, and an
  // unfinished sequence such as ESC [ 1 ; is dropped.
  decoder.Timeout();
  std::vector<std::string> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  return keys;
}

std::string Ext(uint8_t scanCode) {
  return ExtendedKey(scanCode);
}

TEST(KeyDecoder, BytesToPcKeys) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, so the NUL case keeps its zero byte.
    std::string bytes;
    std::vector<std::string> keys;
  };
  // Kept apart from what follows because "\x1b" directly before a letter such as a or b would read
  // that letter as another hex digit.
  const std::string esc = "\x1b";
  // A modifier after the semicolon does not change the key: ESC [ 1;5A is still Up (72). The bytes
  // C3 A4 are ä, code 0x84, whereas E2 96 BA is the glyph of code 16 and gives nothing, so no text
  // can pass for a control key.
  const Case cases[] = {
      {"letter", "y", {"y"}},
      {"Enter as CR", "\r", {"\r"}},
      {"Enter as LF", "\n", {"\r"}},
      {"Backspace", "\x7f", {"\b"}},
      {"Escape alone", esc, {esc}},
      {"Escape twice", esc + esc, {esc, esc}},
      {"Escape then a sequence", esc + esc + "[A", {esc, Ext(72)}},
      {"Up Down Right Left",
       esc + "[A" + esc + "[B" + esc + "[C" + esc + "[D",
       {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"cursor keys in application mode", esc + "OA" + esc + "OD", {Ext(72), Ext(75)}},
      {"Home End",
       esc + "[H" + esc + "[F" + esc + "OH" + esc + "OF",
       {Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"editing keys",
       esc + "[1~" + esc + "[2~" + esc + "[3~" + esc + "[4~" + esc + "[5~" + esc + "[6~",
       {Ext(71), Ext(82), Ext(83), Ext(79), Ext(73), Ext(81)}},
      {"rxvt Home End", esc + "[7~" + esc + "[8~", {Ext(71), Ext(79)}},
      {"F1-F4",
       esc + "OP" + esc + "OQ" + esc + "OR" + esc + "OS",
       {Ext(59), Ext(60), Ext(61), Ext(62)}},
      {"F1-F5 VT220",
       esc + "[11~" + esc + "[12~" + esc + "[13~" + esc + "[14~" + esc + "[15~",
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"F6-F10",
       esc + "[17~" + esc + "[18~" + esc + "[19~" + esc + "[20~" + esc + "[21~",
       {Ext(64), Ext(65), Ext(66), Ext(67), Ext(68)}},
      {"F11 F12", esc + "[23~" + esc + "[24~", {Ext(133), Ext(134)}},
      {"Linux console F1 F5", esc + "[[A" + esc + "[[E", {Ext(59), Ext(63)}},
      {"modifiers ignored",
       esc + "[1;5A" + esc + "[1;2P" + esc + "[15;5~" + esc + "O5Q",
       {Ext(72), Ext(59), Ext(63), Ext(60)}},
      {"unknown sequences swallowed",
       esc + "[200~x" + esc + "[?1;2c" + esc + "[Zy" + esc + "[99X",
       {"x", "y"}},
      {"Alt with a letter swallowed", esc + "a" + "b", {"b"}},
      {"sequence cut by a control byte", esc + "[1" + "\r", {"\r"}},
      {"sequence cut by the next Escape", esc + "[1" + esc + "[B", {Ext(80)}},
      {"unfinished sequence dropped at timeout", esc + "[1;", {}},
      {"umlaut in UTF-8", "\xc3\xa4", {"\x84"}},
      {"Euro sign has no code", "\xe2\x82\xac", {}},
      {"glyph of a control code dropped", "\xe2\x96\xba", {}},
      {"stray continuation byte",
       "\x80"
       "a",
       {"a"}},
      {"UTF-8 cut by ASCII",
       "\xc3"
       "a",
       {"a"}},
      {"NUL is no key", std::string(1, '\0') + "a", {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  qv::KeyDecoder decoder;
  decoder.Feed("\x1b");
  EXPECT_TRUE(decoder.Pending());
  EXPECT_FALSE(decoder.HasKey());
  decoder.Timeout();
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.TakeKey(), "\x1b");
  // Taking from an empty queue gives an empty string.
  EXPECT_EQ(decoder.TakeKey(), "");
}

// The three reads join to ESC [ 24~, which is F12 (134). The final ~ completes it, so no timeout
// is needed.
TEST(KeyDecoder, SequenceSplitAcrossReads) {
  qv::KeyDecoder decoder;
  decoder.Feed("\x1b[");
  decoder.Feed("2");
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("4~");
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.TakeKey(), ExtendedKey(134));
}

}  // namespace
