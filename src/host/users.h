// The users of the host, as the undo material's owner is named and trusted by them.
#pragma once

#include <cstdint>
#include <string>

namespace brdshufl::host {

// The effective user of the process.
uint32_t EffectiveUserId();

// Whether the process may give files any owner (the super-user).
bool MaySetAnyOwner();

// The name the host knows the user `uid` by, or the number itself when it knows none.
std::string UserNameOf(uint32_t uid);

}  // namespace brdshufl::host
