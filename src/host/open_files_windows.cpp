// The look on Windows: the Restart Manager (rstrtmgr.dll, Vista and later) names the processes
// that hold a file open. Where it is not there, fails, or names none for a file (wine's names
// none), the file is opened for a moment without sharing: a sharing violation means another
// program holds it open, which one cannot be told (process id 0).
#include <windows.h>
// After windows.h:
#include <restartmanager.h>

#include <algorithm>
#include <string>
#include <utility>

#include "host/open_files.h"
#include "host/text_windows.h"

namespace brdshufl::host {
namespace {

using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using EndSession = DWORD(WINAPI*)(DWORD);
using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT,
                                         LPCWSTR*);
using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, LPDWORD);

// The Restart Manager's calls, loaded when the look first needs them.
struct RestartManager {
  StartSession start = nullptr;
  EndSession end = nullptr;
  RegisterResources add = nullptr;
  GetList list = nullptr;

  static const RestartManager& Get() {
    static const RestartManager api = [] {
      RestartManager loaded;
      const HMODULE module = ::LoadLibraryW(L"rstrtmgr.dll");
      if (module == nullptr) return loaded;
      const auto find = [module](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            reinterpret_cast<void*>(::GetProcAddress(module, name)));
      };
      find(loaded.start, "RmStartSession");
      find(loaded.end, "RmEndSession");
      find(loaded.add, "RmRegisterResources");
      find(loaded.list, "RmGetList");
      return loaded;
    }();
    return api;
  }

  bool usable() const {
    return start != nullptr && end != nullptr && add != nullptr && list != nullptr;
  }

  // The processes but this one that hold any of `paths` open; false when the Restart Manager
  // could not tell.
  bool Holders(const std::vector<std::wstring>& paths,
               std::vector<std::pair<int, std::string>>& out) const {
    out.clear();
    if (!usable() || paths.empty()) return usable();
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start(&session, 0, key) != ERROR_SUCCESS) return false;
    std::vector<LPCWSTR> names;
    for (const std::wstring& path : paths) names.push_back(path.c_str());
    bool ok = add(session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0, nullptr) ==
              ERROR_SUCCESS;
    std::vector<RM_PROCESS_INFO> infos;
    DWORD status = ERROR_MORE_DATA;
    for (int attempt = 0; ok && status == ERROR_MORE_DATA && attempt < 5; ++attempt) {
      UINT needed = 0;
      UINT count = static_cast<UINT>(infos.size());
      DWORD reasons = 0;
      status = list(session, &needed, &count, infos.empty() ? nullptr : infos.data(), &reasons);
      if (status == ERROR_MORE_DATA) {
        infos.resize(needed + 4);
      } else if (status == ERROR_SUCCESS) {
        infos.resize(count);
      }
    }
    end(session);
    if (!ok || status != ERROR_SUCCESS) return false;
    const DWORD self = ::GetCurrentProcessId();
    for (const RM_PROCESS_INFO& info : infos) {
      if (info.Process.dwProcessId == self) continue;
      out.emplace_back(static_cast<int>(info.Process.dwProcessId), Utf8(info.strAppName));
    }
    return true;
  }
};

// Whether another program holds the file `path` open: an open without sharing fails then.
bool HeldOpen(const std::wstring& path) {
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

OpenFilesLook FindOpenFileHolders(const std::vector<std::string>& files) {
  OpenFilesLook look;
  std::vector<std::wstring> paths;
  std::vector<size_t> indexes;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::wstring path = WidePath(files[i]);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    paths.push_back(path);
    indexes.push_back(i);
  }
  const RestartManager& manager = RestartManager::Get();
  std::vector<std::pair<int, std::string>> anyone;
  // One session for all the files first: only when it names someone is each file asked alone.
  const bool told = manager.Holders(paths, anyone);
  for (size_t k = 0; k < paths.size(); ++k) {
    std::vector<std::pair<int, std::string>> holders;
    if (told && !anyone.empty() && manager.Holders({paths[k]}, holders) && !holders.empty()) {
      std::sort(holders.begin(), holders.end());
      holders.erase(std::unique(holders.begin(), holders.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    holders.end());
      for (auto& [pid, command] : holders) {
        look.Holders.push_back({indexes[k], pid, std::move(command)});
      }
    } else if (HeldOpen(paths[k])) {
      look.Holders.push_back({indexes[k], 0, std::string()});
    }
  }
  return look;
}

}  // namespace brdshufl::host
