// Installations of the fixture-stamped launcher with the stand-in javaw.exe,
// and the application's side of a running launcher.
//
// These runs use the launcher built to accept the fixture archive
// (VELTRIX_E2E_LAUNCHER, VELTRIX_E2E_ARCHIVE) and the stand-in javaw.exe,
// which records how it was started.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/expected_texts.hpp"
#include "core/text.hpp"
#include "fixtures/standin_record.hpp"
#include "harness.hpp"

namespace vx::e2e {

inline fs::path env_path(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') throw std::runtime_error(std::string(name) + " is not set");
  return v;
}

inline fs::path fixture_launcher() { return env_path("VELTRIX_E2E_LAUNCHER"); }

// The whole content of a file; empty when it cannot be read.
inline std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string fixture_archive_bytes() { return file_bytes(env_path("VELTRIX_E2E_ARCHIVE")); }

// C:\a\b.txt in the prefix, the 12-byte file that mslnk_test::WORKED_EXAMPLE
// is the shortcut to, and no C:\a\b.lnk yet. Returns C:\a as a host path;
// the test removes it when done.
inline fs::path worked_example_source() {
  const fs::path dir = Config::get().wineprefix / "drive_c" / "a";
  fs::create_directories(dir);
  { std::ofstream(dir / "b.txt", std::ios::binary) << "hello world\n"; }
  fs::remove(dir / "b.lnk");
  return dir;
}

inline std::string utf8(const std::u16string& s) { return vx::utf16_to_utf8(s); }

inline std::vector<std::string> utf8_all(const std::vector<std::u16string>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(utf8(s));
  return out;
}

// Who plays the application once the stand-in has started.
enum class Peer {
  standin,  // the stand-in sends the token and closes: the launcher ends at once
  test,     // nobody: the test connects itself (or lets the watchdog expire)
};

// An installation: launcher, archive and stand-in runtime, as chosen.
struct Installation {
  TempDir dir;
  fs::path root;    // the installation directory
  fs::path record;  // where the stand-in writes its record
  Peer peer = Peer::standin;

  explicit Installation(std::string_view name, bool with_runtime = true, bool with_archive = true)
      : dir(name), root(dir.path()), record(dir.path().parent_path() / "javaw.record") {
    dir.copy_file(fixture_launcher(), "veltrix.exe");
    if (with_archive) dir.write_file("libs/veltrix.jar", fixture_archive_bytes());
    if (with_runtime) dir.copy_file(javaw_standin(), "runtime/bin/javaw.exe");
  }

  RunOptions options() const {
    RunOptions o;
    o.cwd = root;
    o.env = {{std::string(standin::RECORD_ENV), wine_path(record)}};
    if (peer == Peer::standin) o.env.emplace_back(std::string(standin::CONNECT_ENV), "1");
    o.kill_leftovers = false;  // the child must be free to outlive the launcher
    return o;
  }

  RunResult run() const { return run_windows(root / "veltrix.exe", options()); }

  // options() for a run of probe_exe() that starts the launcher as a desktop
  // shortcut does: through the probe's start-bare, a Windows parent that
  // gives it no standard handles at all. The run's standard output is then
  // the probe's "status 0x...\n" line with the launcher's whole exit code.
  RunOptions desktop_options() const {
    RunOptions o = options();
    o.args = {"start-bare", wine_path(root / "veltrix.exe")};
    return o;
  }
  RunResult run_from_desktop() const { return run_windows(probe_exe(), desktop_options()); }

  // The stand-in's record, waiting for the child to write it.
  std::optional<standin::Record> wait_for_record(
      std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (fs::exists(record)) return standin::read_record(record);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }
};

// A launcher running in the background whose application is the test: the
// token and port come from the stand-in's record.
class Session {
 public:
  explicit Session(std::string_view name = "install") : inst_(name) { inst_.peer = Peer::test; }

  Installation& installation() { return inst_; }

  // Starts the launcher and waits for the stand-in's record; false (with
  // the run finished) when no record came.
  bool start(RunOptions options) { return start_program(inst_.root / "veltrix.exe", std::move(options)); }
  bool start() { return start(inst_.options()); }

  // Starts the launcher as a desktop shortcut does (desktop_options());
  // pid() is then the probe's.
  bool start_from_desktop() { return start_program(probe_exe(), inst_.desktop_options()); }

  const std::string& token() const { return token_; }
  std::uint16_t port() const { return port_; }
  // The launcher's Unix process id (its Wine process), once started.
  int pid() const { return pid_; }

  // Waits for the launcher to end.
  RunResult finish() { return run_.get(); }

 private:
  bool start_program(const fs::path& program, RunOptions options) {
    options.on_start = [this](int pid) { pid_ = pid; };
    run_ = std::async(std::launch::async, [program, options] { return run_windows(program, options); });
    const auto rec = inst_.wait_for_record();
    if (!rec || rec->crt_argv.size() < 3) return false;
    const auto args = utf8_all(rec->crt_argv);
    token_ = args[args.size() - 2];
    port_ = static_cast<std::uint16_t>(std::stoul(args.back()));
    return true;
  }

  Installation inst_;
  std::future<RunResult> run_;
  std::string token_;
  std::uint16_t port_ = 0;
  std::atomic<int> pid_{0};
};

}  // namespace vx::e2e
