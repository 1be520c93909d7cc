// The users of the host, as the undo material's owner is named and trusted by them: one
// implementation per system (users_posix.cpp, users_windows.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace brdshufl::host {

// The effective user of the process, as the owner of the files it makes reads (0 on Windows,
// where files carry no such owner).
uint32_t EffectiveUserId();

// The name the host knows the user `uid` by, or the number itself when it knows none.
std::string UserNameOf(uint32_t uid);

}  // namespace brdshufl::host
