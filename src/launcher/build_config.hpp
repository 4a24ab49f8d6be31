// Values fixed when the launcher is built.
#pragma once

namespace vx::launcher {

// The archive digest as it sits in the image: a marker, then Md5Hex of the
// application archive this launcher accepts (32 lowercase hexadecimal
// digits) and its NUL. The marker occurs nowhere else in the program, so a
// tool finds the digest in a linked executable exactly once and writes
// another in its place: the build links one template (build_config.cpp.in)
// and stamps every launcher from it, and veltrix-packager.jar stamps the
// same template with the same rule. The object is defined in a file of its
// own and used through its address only, so the compiler can neither fold
// the digest into the code that compares it nor copy it elsewhere.
struct DigestSlot {
  char marker[16];
  char md5[33];
};
extern const DigestSlot DIGEST_SLOT;

// Md5Hex of the application archive this launcher accepts.
inline constexpr const char* EXPECTED_JAR_MD5 = DIGEST_SLOT.md5;

// The desktop notices switch, a second slot by the same rule: the marker,
// then "0" (off, the template's) or "1" (on) and its NUL. Stamped like the
// digest (veltrix-packager.jar --desktop-notices, CMake
// -DVELTRIX_DESKTOP_NOTICES=ON); only this byte and the PE checksum tell a
// launcher with notices on from one with them off.
struct NoticesSlot {
  char marker[16];
  char on[2];
};
extern const NoticesSlot NOTICES_SLOT;

inline bool desktop_notices_on() { return NOTICES_SLOT.on[0] == '1'; }

}  // namespace vx::launcher
