/*
 * Starts programs through CreateProcessW and hands URLs to ShellExecuteW, converting UTF-8 to
 * UTF-16 on the way. A new process gets one command line rather than a list, so start_detached
 * quotes each argument, joins them with spaces and relies on the started program to split them by
 * the usual rules.
 */
#include "platform/process.h"

#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

namespace mrv {
namespace {

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring quote_argument(const std::wstring& arg) {
    // An empty argument needs the quotes as well, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. There a run is doubled and one more
        // escapes the quote, so one backslash and a quote become three backslashes and a quote;
        // before other characters the run is copied unchanged.
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // A run at the end stands before the closing quote and is doubled, or its last backslash would
    // escape that quote.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string last_error_text() {
    return "Windows error " + std::to_string(static_cast<unsigned long>(GetLastError()));
}

}  // namespace

std::filesystem::path current_executable() {
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path that does not fit is cut short and the buffer's size returned, so that counts as a
    // failure too.
    if (n == 0 || n >= buffer.size()) return {};
    buffer.resize(n);
    return std::filesystem::path(buffer);
}

long long current_pid() {
    return static_cast<long long>(GetCurrentProcessId());
}

bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                    std::string& error, ProcessGroup group) {
    const DWORD flags =
        DETACHED_PROCESS | (group == ProcessGroup::Own ? CREATE_NEW_PROCESS_GROUP : 0);
    std::wstring command = quote_argument(program.wstring());
    for (const auto& a : args) command += L" " + quote_argument(wide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &info)) {
        error = last_error_text();
        return false;
    }
    // Closing the handles does not end the program; it only releases this process's references to
    // it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

void open_url(const std::string& url) {
    ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace mrv
