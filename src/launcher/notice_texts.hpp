// The desktop notices' texts: the sentence for people that starts each box
// (a launcher with desktop notices on shows one when it ends without
// standard error: win32/diag.hpp), saying what happened and what to do. The
// box goes on with the line standard error would have carried, which is not
// repeated here. BOX_ a whole sentence, FORM_ a piece completed at run time.
#pragma once

#include <string_view>

namespace vx::launcher::notice_texts {

// check_archive: the archive differs from the one the launcher was built for.
inline constexpr std::string_view BOX_DAMAGED =
    "The application cannot start: its files are damaged. Reinstall the application.";
// check_archive, launch_jvm: the archive or the runtime cannot be read or
// started (the fatal errors at SITE_OPEN_ARCHIVE, SITE_READ_ARCHIVE and
// SITE_RUN_JVM of texts.hpp).
inline constexpr std::string_view BOX_CANNOT_READ =
    "The application cannot start: a file it needs cannot be read or started. Reinstall the application.";
// The watchdog: no application connected within 60 seconds.
inline constexpr std::string_view BOX_NO_CLIENT =
    "The application did not start within a minute. Start it again, or reinstall the application.";
// The watchdog: the runtime ended before its application connected.
// FORM_BOX_RUNTIME_ENDED + the exit code + FORM_BOX_RUNTIME_ENDED_END.
inline constexpr std::string_view FORM_BOX_RUNTIME_ENDED = "The application cannot start: its Java runtime ended at once (exit code ";
inline constexpr std::string_view FORM_BOX_RUNTIME_ENDED_END = "). Reinstall the application.";
// serve_client: the first message was not the token.
inline constexpr std::string_view BOX_INCORRECT_TOKEN =
    "Another program answered in the application's place. Start the application again.";
// Every other fatal error.
inline constexpr std::string_view BOX_FATAL =
    "The application stopped on an internal error. Start it again, or reinstall the application.";

}  // namespace vx::launcher::notice_texts
