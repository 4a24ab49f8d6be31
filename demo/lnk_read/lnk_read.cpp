// lnk_read.exe <file.lnk>...: reads shortcuts through Wine's (or Windows')
// own shell link object, IShellLinkW loaded by IPersistFile, and prints what
// it makes of each, as UTF-8 lines on standard output. Exit status 1 when a
// file cannot be loaded. The demo shows this beside Debian's lnkinfo.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

#include "win32/wide.hpp"

namespace {

void line(const char* name, const std::wstring& value) {
  const std::string utf8 = vx::win32::from_wide(value);
  std::printf("%-18s %s\n", name, utf8.c_str());
}

bool read_one(const wchar_t* file) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    std::printf("cannot create the shell link object\n");
    return false;
  }
  IPersistFile* persist = nullptr;
  bool ok = false;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    const HRESULT load = persist->Load(file, STGM_READ);
    line("shortcut:", file);
    if (FAILED(load)) {
      std::printf("%-18s failed, HRESULT 0x%08lX\n", "load:", static_cast<unsigned long>(load));
    } else {
      ok = true;
      wchar_t buf[4 * MAX_PATH] = {};
      if (SUCCEEDED(link->GetPath(buf, static_cast<int>(std::size(buf)), nullptr, SLGP_RAWPATH)))
        line("target path:", buf);
      buf[0] = 0;
      if (SUCCEEDED(link->GetWorkingDirectory(buf, static_cast<int>(std::size(buf)))))
        line("working directory:", buf);
      buf[0] = 0;
      if (SUCCEEDED(link->GetArguments(buf, static_cast<int>(std::size(buf))))) line("arguments:", buf);
      buf[0] = 0;
      if (SUCCEEDED(link->GetDescription(buf, static_cast<int>(std::size(buf)))))
        line("description:", buf);
      int show = 0;
      if (SUCCEEDED(link->GetShowCmd(&show))) std::printf("%-18s %d\n", "show command:", show);
    }
    persist->Release();
  }
  link->Release();
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (!read_one(argv[i])) status = 1;
  }
  CoUninitialize();
  std::fflush(stdout);
  return status;
}
