// The system facilities on Windows, each used for real: Credential Manager, the Run value,
// the data folder, the executable's folder, adapters and their traffic counters, the host's name,
// the lock file, the dark title bar and the system sound, and the process's CPU time.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shlobj.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/autostart.h"
#include "platform/credentials.h"
#include "platform/executable_dir.h"
#include "platform/file_lock.h"
#include "platform/host_info.h"
#include "platform/interface_counters.h"
#include "platform/network_interfaces.h"
#include "platform/process.h"
#include "platform/process_cpu.h"
#include "platform/window_chrome.h"
#include "util/paths.h"
#include "wine_env.h"

namespace mrv {
namespace {

constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<std::wstring> run_value() {
    wchar_t data[2048];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, L"MiravelPC", RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

TEST(WindowsPlatform, CredentialManagerKeepsReplacesAndForgetsASecret) {
    const auto store = open_system_credential_store(std::chrono::seconds(5));
    const std::string folder = "MiravelWindowsTest";
    ASSERT_TRUE(store->remove(folder, "jwt"));
    EXPECT_EQ(store->read(folder, "jwt"), std::nullopt);
    EXPECT_TRUE(store->available()) << "a missing entry is not a failure";

    ASSERT_TRUE(store->write(folder, "jwt", "ключ-1 eyJhbGciOi"));
    EXPECT_EQ(store->read(folder, "jwt"), "ключ-1 eyJhbGciOi");
    ASSERT_TRUE(store->write(folder, "jwt", "ключ-2"));
    // Another client of the system's store sees what this one wrote.
    EXPECT_EQ(open_system_credential_store(std::chrono::seconds(5))->read(folder, "jwt"), "ключ-2");

    // The credential is a generic one named after the folder and key.
    PCREDENTIALW credential = nullptr;
    ASSERT_TRUE(CredReadW(L"MiravelPC/MiravelWindowsTest/jwt", CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(credential->CredentialBlobSize, std::string("ключ-2").size());
    CredFree(credential);

    ASSERT_TRUE(store->remove(folder, "jwt"));
    EXPECT_EQ(store->read(folder, "jwt"), std::nullopt);
    EXPECT_TRUE(store->remove(folder, "jwt")) << "removing what is gone succeeds";
    EXPECT_TRUE(store->available());
}

TEST(WindowsPlatform, AutostartWritesAndRemovesTheRunValue) {
    const std::filesystem::path program = L"C:\\Program Files\\Миравел\\miravel.exe";
    ASSERT_TRUE(set_autostart(true, program));
    EXPECT_EQ(run_value(), L"\"C:\\Program Files\\Миравел\\miravel.exe\" --minimized");

    // Without a path the running program is the one started.
    ASSERT_TRUE(set_autostart(true));
    EXPECT_EQ(run_value(), L"\"" + current_executable().wstring() + L"\" --minimized");

    ASSERT_TRUE(set_autostart(false));
    EXPECT_EQ(run_value(), std::nullopt);
    EXPECT_TRUE(set_autostart(false)) << "switching off twice is no error";
}

TEST(WindowsPlatform, DataLivesInLocalAppDataAndProgramFilesBesideTheProgram) {
    PWSTR known = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known), S_OK);
    const std::filesystem::path local_app_data(known);
    CoTaskMemFree(known);
    EXPECT_EQ(app_data_base(), local_app_data);
    const auto data = app_data_dir("MiravelPC");
    EXPECT_EQ(data, local_app_data / "MiravelPC");
    EXPECT_TRUE(std::filesystem::is_directory(data));

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    EXPECT_EQ(current_executable(), std::filesystem::path(self));
    EXPECT_EQ(executable_dir(), std::filesystem::path(self).parent_path());
    EXPECT_EQ(current_pid(), static_cast<long long>(GetCurrentProcessId()));
}

TEST(WindowsPlatform, AdaptersAndHostAreNamed) {
    const auto interfaces = list_network_interfaces();
    ASSERT_TRUE(interfaces.has_value());
    ASSERT_FALSE(interfaces->empty());
    bool any_up = false;
    for (const auto& adapter : *interfaces) {
        EXPECT_FALSE(adapter.name.empty());
        any_up = any_up || adapter.up;
    }
    EXPECT_TRUE(any_up);

    wchar_t name[256];
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, name, &size));
    EXPECT_EQ(utf8_path(host_name()), std::filesystem::path(name));
    EXPECT_TRUE(os_description().starts_with("Windows ")) << os_description();
}

// The process's CPU clock moves with the work of its threads, and the cores it may use are those
// of its affinity mask.
TEST(WindowsPlatform, CpuTimeGrowsWithWorkOnTheCoresOfTheAffinity) {
    const std::chrono::nanoseconds before = process_cpu_time();
    // Busy for 50 ms of CPU time, or two seconds of the clock where the system counts none.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    volatile std::uint64_t sum = 0;
    for (std::uint64_t i = 0; process_cpu_time() - before < std::chrono::milliseconds(50) &&
                              std::chrono::steady_clock::now() < give_up;
         ++i)
        sum = sum + i;
    EXPECT_GE(process_cpu_time() - before, std::chrono::milliseconds(50));
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(usable_cores(), std::popcount(static_cast<std::uint64_t>(process)));
}

// The adapters' names as the list gives them name their counters too.
TEST(WindowsPlatform, AdaptersCountTheirTrafficUnderTheirNames) {
    EXPECT_TRUE(read_interface_counters().has_value());
    const auto interfaces = list_network_interfaces();
    ASSERT_TRUE(interfaces.has_value());
    for (const auto& adapter : *interfaces)
        EXPECT_TRUE(read_interface_counters(adapter.name).has_value()) << adapter.name;
    EXPECT_FALSE(read_interface_counters("no such adapter").has_value());
}

TEST(WindowsPlatform, TheLockFileHasOneHolderAndNamesIt) {
    wine_test::TempDir dir;
    const auto path = dir.path() / "agent.lock";
    {
        FileLock first(path);
        ASSERT_TRUE(first.held());
        FileLock second(path);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.holder(), static_cast<long long>(GetCurrentProcessId()));
    }
    FileLock after(path);
    EXPECT_TRUE(after.held()) << "the lock goes with its holder";
}

TEST(WindowsPlatform, DarkTitleBarAndSoundLeaveAWindowWorking) {
    // A message-only window: the tests run without a screen.
    HWND window = CreateWindowExW(0, L"STATIC", L"Miravel", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    enable_dpi_awareness();
    set_dark_titlebar(reinterpret_cast<std::uintptr_t>(window), true);
    set_dark_titlebar(reinterpret_cast<std::uintptr_t>(window), false);
    set_dark_titlebar(0, true);  // no window: nothing happens
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(DestroyWindow(window));

    EXPECT_TRUE(play_system_sound("done"));
    EXPECT_FALSE(play_system_sound("no such sound"));
}

}  // namespace
}  // namespace mrv
