// The Windows window's figures, one line each, as bench/run.sh prints them
// beside the Qt window's:
//  - time from starting talvexview.exe to its first painted window: the
//    program paints its window before it first waits for input, so the
//    moment it is idle waiting for input (WaitForInputIdle) follows its
//    first paint;
//  - its working set then, and its peak.
// The program is started from the probe's own directory and closed after.
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>

int wmain() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring exe(path, length);
    exe = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"talvexview.exe";
    std::wstring command = L"\"" + exe + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const auto start = std::chrono::steady_clock::now();
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "window probe: talvexview.exe did not start (%lu)\n", GetLastError());
        return 1;
    }
    const DWORD idle = WaitForInputIdle(process.hProcess, 60000);
    const double firstPaintMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    const BOOL measured = GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory);

    HWND window = FindWindowW(nullptr, L"QZ TALVEX WIN32 DLL - demo");
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (idle != 0 || !measured || !window) {
        std::fprintf(stderr, "window probe: the window did not come up\n");
        return 1;
    }
    std::printf("talvexview.exe start to first painted window: %.1f ms\n", firstPaintMs);
    std::printf("talvexview.exe working set: %llu KiB (peak %llu KiB)\n",
                static_cast<unsigned long long>(memory.WorkingSetSize / 1024),
                static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    return 0;
}
