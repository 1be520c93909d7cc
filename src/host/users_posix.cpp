/*
 * Asks the system for the effective user id, and finds a user's name in its user database, falling
 * back to the number in decimal.
 */
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "host/users.h"

namespace brdshufl::host {

uint32_t EffectiveUserId() { return ::geteuid(); }

std::string UserNameOf(uint32_t uid) {
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return found->pw_name;
  }
  return std::to_string(uid);
}

}  // namespace brdshufl::host
