// The baseline of the channel benchmark: the least a Windows program can do
// with the same traffic. It listens on 127.0.0.1 (first free port from
// 16384 up, written to standard output), accepts one connection, and then
// does what the launcher's request loop does with the bytes, minus the
// work: blocking receives of at most 64 bytes, and for every line feed one
// send of "reqId=\n". It ends when the peer closes.
#include <winsock2.h>

#include <cstdio>

int wmain() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  unsigned port = 16384;
  for (;; ++port) {
    addr.sin_port = htons(static_cast<u_short>(port));
    if (bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    if (port == 65534) return 2;
  }
  if (listen(listener, 128) != 0) return 3;
  std::printf("%u\n", port);
  std::fflush(stdout);
  const SOCKET s = accept(listener, nullptr, nullptr);
  if (s == INVALID_SOCKET) return 4;
  static const char RESPONSE[] = "reqId=\n";
  char buf[64];
  for (;;) {
    const int n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      if (buf[i] == '\n' && send(s, RESPONSE, sizeof RESPONSE - 1, 0) != sizeof RESPONSE - 1) return 5;
    }
  }
  closesocket(s);
  closesocket(listener);
  WSACleanup();
  return 0;
}
