// Request round trips over the control channel under Wine, against the
// bare echo server (echo_server.exe) measured in the same run:
//   - keepAlive and clientId requests per second, each as a ratio to the
//     echo server's round trips per second (goal: at least 0.9), and
//     keepAlive pipelined in bursts of 10 against the echo server's;
//   - the launcher's peak resident set after 100,000 requests against after
//     1,000 (goal: under 1 MiB of growth).
//
//   channel_bench <veltrix_e2e.exe> <fixture veltrix.jar> <echo_server.exe>
//
// Wine's environment and session are scripts/wine-session.sh's.
//
// The launcher is installed with a javaw.exe that is a Unix script (Wine
// starts it like a program): it writes the token and port it was given to
// a file, from which this program takes them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* WINE_SESSION = VELTRIX_WINE_SESSION;

struct Setup {
  std::string prefix;
};

[[noreturn]] void die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// Starts `exe` under Wine in `dir` with stdout to `out_file` and stderr
// to /dev/null, or closed when `with_stderr` is false (as a launcher started
// from the desktop has none, and then writes no trace at all); returns the
// pid.
pid_t start(const Setup& s, const fs::path& dir, const std::string& exe, const fs::path& out_file,
            bool with_stderr = true) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = open(out_file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    const int null = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    if (with_stderr) {
      dup2(null, 2);
    } else {
      close(2);
    }
    execl("/bin/sh", "sh", WINE_SESSION, s.prefix.c_str(), "run", exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) die("fork");
  return pid;
}

struct Usage {
  long peak_kib;  // peak resident set
  double cpu_s;   // user + system time
};

Usage wait_usage(pid_t pid) {
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {u.ru_maxrss, seconds(u.ru_utime) + seconds(u.ru_stime)};
}

std::string wait_for_file(const fs::path& p) {
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(p);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "%s never appeared\n", p.c_str());
  std::exit(1);
}

int connect_to(unsigned port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) die("connect");
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) die("send");
    done += static_cast<std::size_t>(n);
  }
}

// Takes one line from what `fd` has received, receiving more when none is
// complete. The client's own cost must not depend on the answer's length:
// read a byte per call, and a clientId answer (35 bytes) would cost the
// client five times the receives of the echo server's (7 bytes).
void read_line(int fd) {
  static std::map<int, std::string> pending;
  std::string& got = pending[fd];
  for (;;) {
    if (const auto end = got.find('\n'); end != std::string::npos) {
      got.erase(0, end + 1);
      return;
    }
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) die("recv");
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// Round trips per second of `count` requests.
double round_trips(int fd, const std::string& request, int count) {
  const auto t0 = Clock::now();
  for (int i = 0; i < count; ++i) {
    send_all(fd, request);
    read_line(fd);
  }
  return count / std::chrono::duration<double>(Clock::now() - t0).count();
}

// Requests per second of `count` requests pipelined in bursts of `burst`:
// each burst in one write, its answers read before the next burst.
double bursts(int fd, const std::string& request, int count, int burst) {
  std::string many;
  for (int i = 0; i < burst; ++i) many += request;
  const auto t0 = Clock::now();
  for (int sent = 0; sent < count; sent += burst) {
    send_all(fd, many);
    for (int i = 0; i < burst; ++i) read_line(fd);
  }
  return count / std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Launcher {
  pid_t pid;
  int fd;
};

Launcher start_launcher(const Setup& s, const fs::path& install, bool with_stderr) {
  fs::remove(install / "javaw.args");
  const pid_t pid = start(s, install, "veltrix.exe", install / "veltrix.out", with_stderr);
  std::istringstream args(wait_for_file(install / "javaw.args"));
  std::string token;
  unsigned port = 0;
  args >> token >> port;
  const int fd = connect_to(port);
  send_all(fd, token + "\n");
  return {pid, fd};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <veltrix_e2e.exe> <fixture veltrix.jar> <echo_server.exe>\n", argv[0]);
    return 2;
  }
  const fs::path root = fs::temp_directory_path() / ("veltrix-channel-bench-" + std::to_string(getpid()));
  Setup s{(root / "wineprefix").string()};
  const fs::path install = root / "install";
  fs::create_directories(install / "libs");
  fs::create_directories(install / "runtime" / "bin");
  fs::copy_file(fs::absolute(argv[1]), install / "veltrix.exe");
  fs::copy_file(fs::absolute(argv[2]), install / "libs" / "veltrix.jar");
  fs::copy_file(fs::absolute(argv[3]), install / "echo_server.exe");
  {
    std::ofstream script(install / "runtime" / "bin" / "javaw.exe");
    script << "#!/bin/sh\n"
              "# the last two arguments: token and port\n"
              "for a; do t=$p; p=$a; done\n"
              "echo \"$t $p\" > \"" << (install / "javaw.args").string() << ".tmp\"\n"
              "mv \"" << (install / "javaw.args").string() << ".tmp\" \"" << (install / "javaw.args").string() << "\"\n";
  }
  fs::permissions(install / "runtime" / "bin" / "javaw.exe", fs::perms::owner_all, fs::perm_options::add);

  const int N = 10000;
  const std::string keep_alive = "method=keepAlive\n";
  const std::string client_id =
      "method=clientId&reqId=12&deviceId=abc&deviceName=abc&deviceVersion=1.0&osName=Windows%2010\n";

  // Both servers see the same byte streams, so they make the same receives;
  // each request kind is measured on both, in alternating rounds, and the
  // best round of each counts (the least disturbed by the rest of the
  // machine).
  // The launcher runs twice: as shipped, without standard error (no trace
  // is written), and with standard error on /dev/null (every trace line is
  // a write).
  const pid_t echo = start(s, install, "echo_server.exe", install / "echo.out");
  const int echo_fd = connect_to(std::stoul(wait_for_file(install / "echo.out")));
  Launcher quiet = start_launcher(s, install, false);
  Launcher traced = start_launcher(s, install, true);
  const int fds[3] = {echo_fd, quiet.fd, traced.fd};
  for (int fd : fds) round_trips(fd, keep_alive, 1000);
  double best[2][3] = {};  // [request kind][echo, quiet, traced]
  const std::string* requests[2] = {&keep_alive, &client_id};
  for (int round = 0; round < 5; ++round) {
    for (int kind = 0; kind < 2; ++kind) {
      for (int server = 0; server < 3; ++server) {
        best[kind][server] = std::max(best[kind][server], round_trips(fds[server], *requests[kind], N));
      }
    }
  }
  // Pipelined bursts, as a client that sends several requests before it
  // reads may: the answers after the first of a burst wait for the peer's
  // acknowledgement (neither side sets TCP_NODELAY), which it delays.
  const int BURST = 10;
  const int BURST_REQUESTS = 1000;
  double burst_rate[3];
  for (int server = 0; server < 3; ++server) burst_rate[server] = bursts(fds[server], keep_alive, BURST_REQUESTS, BURST);
  for (int fd : fds) close(fd);
  const Usage used[3] = {wait_usage(echo), wait_usage(quiet.pid), wait_usage(traced.pid)};

  std::printf("round trips per second, best of 5 rounds of %d requests (goal: ratio at least 0.9)\n", N);
  const char* names[2] = {"keepAlive", "clientId"};
  for (int kind = 0; kind < 2; ++kind) {
    std::printf("  %-9s echo server %6.0f; launcher without stderr %6.0f (ratio %.3f), with stderr %6.0f (ratio %.3f)\n",
                names[kind], best[kind][0], best[kind][1], best[kind][1] / best[kind][0], best[kind][2],
                best[kind][2] / best[kind][0]);
  }
  std::printf("  keepAlive pipelined in bursts of %d: echo server %6.0f; launcher without stderr %6.0f (ratio %.3f), "
              "with stderr %6.0f (ratio %.3f)\n",
              BURST, burst_rate[0], burst_rate[1], burst_rate[1] / burst_rate[0], burst_rate[2],
              burst_rate[2] / burst_rate[0]);
  const double served = 1000 + 5 * 2 * N + BURST_REQUESTS;
  std::printf("  processor time per request: echo server %.1f us; launcher without stderr %.1f us, with stderr %.1f us\n",
              used[0].cpu_s / served * 1e6, used[1].cpu_s / served * 1e6, used[2].cpu_s / served * 1e6);

  long peak[2];
  const int counts[2] = {1000, 100000};
  for (int i = 0; i < 2; ++i) {
    Launcher m = start_launcher(s, install, true);
    round_trips(m.fd, keep_alive, counts[i]);
    close(m.fd);
    peak[i] = wait_usage(m.pid).peak_kib;
  }
  std::printf("launcher peak resident set after 1,000 requests: %ld KiB, after 100,000: %ld KiB\n", peak[0], peak[1]);
  std::printf("growth: %ld KiB (goal: under 1024 KiB; ratio to goal %.3f)\n", peak[1] - peak[0],
              static_cast<double>(peak[1] - peak[0]) / 1024.0);

  const std::string stop = std::string("sh '") + WINE_SESSION + "' '" + s.prefix + "' stop";
  if (std::system(stop.c_str()) != 0) { /* no server left running */ }
  fs::remove_all(root);
  return 0;
}
