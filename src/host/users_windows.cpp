#include <string>

#include "host/users.h"

namespace brdshufl::host {

// Files on Windows carry no numeric owner: every one reads as 0, the process's own.
uint32_t EffectiveUserId() { return 0; }

std::string UserNameOf(uint32_t uid) { return std::to_string(uid); }

}  // namespace brdshufl::host
