/*
 * Checks that both keyboards hand out bytes unchanged and then report the end of input as nullopt.
 * The standard input case puts a pipe in place of descriptor 0, so the terminal modes are not
 * exercised.
 */
#include "host/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace brdshufl::host {
namespace {

TEST(ScriptedKeyboardTest, ReturnsItsKeysThenEndOfInput) {
  // The explicit length keeps the zero byte, which would otherwise end the string after two keys.
  ScriptedKeyboard keyboard(std::string("y\xE1\0", 3));
  EXPECT_EQ(keyboard.ReadKey(), std::optional<uint8_t>('y'));
  EXPECT_EQ(keyboard.ReadKey(), std::optional<uint8_t>(0xE1));
  EXPECT_EQ(keyboard.ReadKey(), std::optional<uint8_t>(0));
  EXPECT_EQ(keyboard.keys_read(), 3u);
  EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
  EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
  EXPECT_EQ(keyboard.keys_read(), 3u);
}

TEST(ScriptedKeyboardTest, EmptyScriptIsEndOfInputAtOnce) {
  ScriptedKeyboard keyboard("");
  EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
}

// Standard input from a pipe: the next byte per key, end of input as nullopt.
TEST(StandardInputKeyboardTest, ReadsBytesFromPipeThenEndOfInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "Ny\n", 3), 3);
  ::close(fds[1]);
  const int saved_stdin = ::dup(STDIN_FILENO);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  ::close(fds[0]);

  std::string keys;
  bool ended = false;
  {
    StandardInputKeyboard keyboard;
    // Three bytes were written and the write end is closed, so the fourth call reads 0 bytes and
    // ends the loop.
    for (int i = 0; i < 4; ++i) {
      const auto key = keyboard.ReadKey();
      if (!key) {
        ended = true;
        break;
      }
      keys += static_cast<char>(*key);
    }
    keyboard.Restore();
  }
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
  EXPECT_EQ(keys, "Ny\n");
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace brdshufl::host
