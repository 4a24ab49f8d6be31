/*
 * Creates the caller's generator on first use, then draws a token from it. If creation fails, the
 * optional stays empty and the system's error code is returned.
 */
#include "core/token.hpp"

#include "core/chacha12.hpp"

namespace vx {

Result<std::string, std::uint32_t> generate_token(std::optional<ChaCha12Rng>& generator,
                                                  SeedSource source) {
  if (!generator) {
    RandomStatus status;
    generator = ChaCha12Rng::create(source, status);
    if (!generator) return status.error();
  }
  return draw_token([&] { return generator->next_word(); });
}

std::string thread_rng_error_message(std::uint32_t os_error) {
  return "could not initialize thread_rng: OS Error: " + std::to_string(std::uint64_t{os_error});
}

}  // namespace vx
