// The one lock of the platform layer: a re-entrant, process-wide critical
// section and its scoped guard.
#pragma once

#include <windows.h>

namespace vx::win32 {

// Meant for objects of static storage duration: ready once constructed,
// before any code of the program runs, and never deleted (the process ends
// with it held or not, and registering a destructor would add an exit-time
// step for nothing).
class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&cs_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void enter() { EnterCriticalSection(&cs_); }
  // Takes the lock only if no other thread holds it; never waits.
  [[nodiscard]] bool try_enter() { return TryEnterCriticalSection(&cs_) != FALSE; }
  void leave() { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

// Holds the lock from construction to the end of the scope.
class [[nodiscard]] ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& cs) : cs_(cs) { cs_.enter(); }
  ~ScopedLock() { cs_.leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& cs_;
};

}  // namespace vx::win32
