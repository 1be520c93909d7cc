/*
 * Cuts a text at its Ctrl-Z and hands out the lines one per call, as views into the caller's
 * characters.
 */
#include "util/dos_text.h"

namespace brdshufl::util {

std::string_view DosTextBody(std::string_view text) {
  // Without a Ctrl-Z, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find(kEndOfText));
}

bool NextDosLine(std::string_view body, size_t& pos, std::string_view& line) {
  if (pos >= body.size()) return false;
  const size_t line_feed = body.find('\n', pos);
  size_t end = line_feed == std::string_view::npos ? body.size() : line_feed;
  const size_t next = line_feed == std::string_view::npos ? body.size() : line_feed + 1;
  if (end > pos && body[end - 1] == '\r') --end;
  line = body.substr(pos, end - pos);
  pos = next;
  return true;
}

}  // namespace brdshufl::util
