/*
 * Fills a buffer with system randomness through fill_in_pieces, given a BCryptGenRandom call and
 * an RtlGenRandom call. Each call receives a pointer and a 32-bit count.
 */
#include "win32/random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include "win32/fault.hpp"

namespace vx::win32 {

RandomStatus fill_system_random(std::span<std::uint8_t> buf) {
  return fill_in_pieces(
      buf,
      [](std::uint8_t* p, std::uint32_t n) {
        // No algorithm handle: the system-preferred generator (flag 2).
        return sys::BCryptGenRandom(nullptr, p, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
      },
      [](std::uint8_t* p, std::uint32_t n) { return sys::RtlGenRandom(p, n) != FALSE; });
}

}  // namespace vx::win32
