// Process entry: no console, no window, no command-line arguments read.
#include <windows.h>

#include "launcher/launch.hpp"
#include "win32/diag.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  vx::win32::diag::set_main_thread();
  vx::launcher::main_body();
  // Returning from the main body is the orderly exit with status 0.
  vx::win32::diag::exit_process(0);
}
