#include "launcher/launch.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "core/fatal_text.hpp"
#include "core/md5.hpp"
#include "core/render.hpp"
#include "core/token.hpp"
#include "core/winpath.hpp"
#include "launcher/build_config.hpp"
#include "launcher/listener.hpp"
#include "launcher/notice_texts.hpp"
#include "launcher/texts.hpp"
#include "win32/diag.hpp"
#include "win32/fs.hpp"
#include "win32/process.hpp"
#include "win32/random.hpp"
#include "win32/wide.hpp"

namespace vx::launcher {
namespace {

// The JVM options in front of the archive, token and port; nothing adds to
// them or changes them.
constexpr std::string_view JVM_OPTIONS[] = {
    "-XX:+HeapDumpOnOutOfMemoryError",
    "-Xms256m",
    "-Xmx1g",
    "--add-opens",
    "java.base/java.io=ALL-UNNAMED",
    "--add-opens",
    "java.base/java.time=ALL-UNNAMED",
    "--add-opens",
    "java.base/java.util=ALL-UNNAMED",
    "-jar",
};

constexpr std::string_view ARCHIVE_NAME = "veltrix.jar";

// The archive is digested in pieces of this size, so memory does not grow
// with the archive.
constexpr std::size_t READ_PIECE = 64 * 1024;

std::string current_directory() {
  const Result<std::wstring> dir = win32::current_directory();
  if (!dir) win32::diag::fatal_with(texts::SITE_CURR_DIR, texts::MSG_CURR_DIR, dir.error());
  return win32::from_wide(dir.value());
}

std::string own_directory() {
  const Result<std::wstring> own = win32::own_executable_path();
  if (!own) win32::diag::fatal(texts::SITE_OWN_PATH, fatal_text::unwrap_err(detail(own.error())));
  const std::string path = win32::from_wide(own.value());
  const auto parent = winpath::parent(path);
  if (!parent) win32::diag::fatal(texts::SITE_OWN_PARENT, fatal_text::MSG_UNWRAP_NONE);
  return std::string(*parent);
}

}  // namespace

std::string generate_token() {
  // The main thread's generator: the only thread that draws, once.
  static std::optional<ChaCha12Rng> generator;
  auto token = vx::generate_token(generator, &win32::fill_system_random);
  if (!token) win32::diag::fatal(texts::SITE_THREAD_RNG, thread_rng_error_message(token.error()));
  return std::move(token).value();
}

std::string check_archive(std::string_view libs_dir) {
  std::string jar_path(libs_dir);
  jar_path += '\\';
  jar_path += ARCHIVE_NAME;

  Result<win32::UniqueFile> file = win32::open_for_reading(jar_path);
  if (!file) win32::diag::fatal_with(texts::SITE_OPEN_ARCHIVE, texts::MSG_OPEN_ARCHIVE, file.error());

  Md5 md5;
  const Result<void> read = win32::read_in_pieces(
      file.value().get(), READ_PIECE, [&](std::string_view piece) { md5.update(piece.data(), piece.size()); });
  if (!read) win32::diag::fatal_with(texts::SITE_READ_ARCHIVE, texts::MSG_READ_ARCHIVE, read.error());
  file.value().reset();

  // Equal only when both are the same 32 lowercase hex digits.
  if (md5_hex(md5.finish()) != std::string_view(EXPECTED_JAR_MD5)) {
    win32::diag::notice_and_exit(texts::NOTICE_DAMAGED, notice_texts::BOX_DAMAGED);
  }
  return jar_path;
}

win32::UniqueKernel launch_jvm(std::string_view runtime_dir, std::string_view libs_dir, std::string_view token,
                               std::uint16_t port) {
  std::string jar_path = check_archive(libs_dir);

  std::string exe(runtime_dir);
  exe += "\\bin\\javaw.exe";

  std::vector<std::string> jvm_args(std::begin(JVM_OPTIONS), std::end(JVM_OPTIONS));
  jvm_args.push_back(std::move(jar_path));
  jvm_args.emplace_back(token);
  // (Of std::to_string's overloads, veltrix.exe holds the one for an unsigned
  // 64-bit value alone.)
  jvm_args.push_back(std::to_string(std::uint64_t{port}));

  win32::diag::trace(texts::TRACE_EXE, render::quote(exe));
  win32::diag::trace(texts::TRACE_JVM_ARGS, render::pretty_list(jvm_args));

  // The application runs in the launcher's own directory, wherever the
  // launcher was started from.
  const std::string working_dir = own_directory();

  Result<win32::Child> child = win32::spawn_child(exe, jvm_args, working_dir);
  if (!child) win32::diag::fatal_with(texts::SITE_RUN_JVM, texts::MSG_RUN_JVM, child.error());
  // Never waited for: the application outlives the launcher. With desktop
  // notices on, the process handle is kept for the watchdog to look at.
  if (!desktop_notices_on()) child.value().process.reset();
  child.value().thread.reset();
  return std::move(child.value().process);
}

win32::UniqueKernel run_app(std::string_view token, std::uint16_t port) {
  const std::string curr_dir = current_directory();
  win32::diag::trace(texts::TRACE_CURR_DIR, render::quote(curr_dir));
  // Plain concatenation: a drive root (C:\) gives C:\\runtime, used as it is.
  const std::string runtime_dir = curr_dir + "\\runtime";
  const std::string libs_dir = curr_dir + "\\libs";
  return launch_jvm(runtime_dir, libs_dir, token, port);
}

void main_body() {
  std::string token = generate_token();
  // Bound and listening before the application exists, so the port it is
  // given is already reachable.
  Listener listener = start_listener();
  win32::UniqueKernel runtime = run_app(token, listener.port);
  serve_client(std::move(listener), std::move(token), std::move(runtime));
}

}  // namespace vx::launcher
