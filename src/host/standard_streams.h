// The three standard descriptors.
#pragma once

namespace brdshufl::host {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed at start, so that no
// file the program opens can take its place and be read as the keyboard or written as the
// screen.
void EnsureStandardDescriptors();

}  // namespace brdshufl::host
