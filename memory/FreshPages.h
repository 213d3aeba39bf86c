#pragma once

#include <cstddef>

namespace morvane {

// Makes the pages of a block of fresh memory ready before it is written, so that its first writes
// do not fault them in one at a time (several microseconds each). With more than one thread in
// the program's pool, one byte of each page is written on the pool's cores: the system hands out
// fresh pages to many cores at once far faster than to one. With one thread, the whole pages are
// asked for in one request where the system has one (Linux 5.14 on); that request holds the
// process's memory map, so it is no good while other threads map memory. Elsewhere, or when the
// system declines, the pages come as they are first written, as they would anyway. Only for
// memory whose contents do not matter yet: a touched page's first byte becomes 0.
void makePagesReady(void* memory, std::size_t bytes) noexcept;

}  // namespace morvane
