/*
 * Passes the module's debug messages to one installed sink, filtered by a maximum level. Before
 * install runs, the sink is null and the level is off, so nothing is emitted.
 */
#include "mslnk/log.hpp"

#include "mslnk/texts.hpp"

#include <atomic>

namespace mslnk::log {
namespace {

std::atomic<Sink> g_sink{nullptr};
std::atomic<int> g_max_level{static_cast<int>(Level::off)};

void emit(Level level, std::string_view message) {
  if (static_cast<int>(level) > g_max_level.load(std::memory_order_relaxed)) return;
  const Sink sink = g_sink.load(std::memory_order_acquire);
  if (sink == nullptr) return;
  sink(Record{level, texts::DEBUG_TARGET, message});
}

}  // namespace

// The sink is stored with release order so that emit's acquire load sees a complete function
// pointer.
void install(Sink sink, Level max_level) {
  g_sink.store(sink, std::memory_order_release);
  g_max_level.store(static_cast<int>(max_level), std::memory_order_relaxed);
}

void debug(std::string_view message) { emit(Level::debug, message); }

}  // namespace mslnk::log
