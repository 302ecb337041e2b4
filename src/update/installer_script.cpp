/*
 * Builds the text of the two update scripts, one for POSIX sh and one for PowerShell, which go
 * through the same steps. Each script first assigns the parameters to variables, with the texts
 * passed through its shell's quoting function, and the fixed body after that refers only to those
 * variables. Nothing is written or started here; the caller gets a string.
 */
#include "update/installer_script.h"

namespace mrv {

std::string sh_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A single-quoted sh word has no escape character, so the quote closes the word, adds an
        // escaped quote and opens the word again: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

std::string ps_quote(const std::string& text) {
    static const std::string typographic[] = {"\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A",
                                              "\xE2\x80\x9B"};
    std::string out = "'";
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\'') {
            out += "''";
            ++i;
            continue;
        }
        bool doubled = false;
        for (const auto& q : typographic) {
            // Near the end of the text compare sees only the bytes that are left, so a cut-off
            // sequence does not match and is copied byte by byte.
            if (text.compare(i, q.size(), q) == 0) {
                out += q + q;
                i += q.size();
                doubled = true;
                break;
            }
        }
        if (!doubled) out += text[i++];
    }
    out += "'";
    return out;
}

std::string sh_installer(const InstallerParams& p) {
    std::string s;
    s += "#!/bin/sh\n";
    // Failures are not fatal: the program is started again whatever happened to the copy.
    s += "pid_to_wait=" + std::to_string(p.pid_to_wait) + "\n";
    s += "target=" + sh_quote(p.target) + "\n";
    s += "source_file=" + sh_quote(p.source) + "\n";
    s += "args_list=" + sh_quote(p.args) + "\n";
    s += "script_file=" + sh_quote(p.script_path) + "\n";
    // Polls up to 90 times, about 45 seconds; kill -0 sends no signal and only tells whether the
    // process exists. The copy then gets up to 20 tries. The argument stays in double quotes, so
    // one with spaces arrives as one argument.
    s += "i=0\n"
         "while [ \"$i\" -lt 90 ]; do\n"
         "    kill -0 \"$pid_to_wait\" 2>/dev/null || break\n"
         "    sleep 0.5\n"
         "    i=$((i + 1))\n"
         "done\n"
         "sleep 0.5\n"
         "i=0\n"
         "while [ \"$i\" -lt 20 ]; do\n"
         "    if cp -f -- \"$source_file\" \"$target\" 2>/dev/null && chmod +x -- \"$target\"; "
         "then\n"
         "        break\n"
         "    fi\n"
         "    sleep 0.5\n"
         "    i=$((i + 1))\n"
         "done\n"
         "if [ -n \"$args_list\" ]; then\n"
         "    \"$target\" \"$args_list\" </dev/null >/dev/null 2>&1 &\n"
         "else\n"
         "    \"$target\" </dev/null >/dev/null 2>&1 &\n"
         "fi\n"
         "rm -f -- \"$script_file\"\n";
    return s;
}

std::string ps_installer(const InstallerParams& p) {
    std::string s;
    s += "$ErrorActionPreference = 'SilentlyContinue'\r\n";
    s += "$pidToWait = " + std::to_string(p.pid_to_wait) + "\r\n";
    s += "$target = " + ps_quote(p.target) + "\r\n";
    s += "$source = " + ps_quote(p.source) + "\r\n";
    s += "$argsList = " + ps_quote(p.args) + "\r\n";
    // Copy-Item needs its own Stop: under the script's SilentlyContinue a failed copy would raise
    // nothing, and the loop would break after the first try. LiteralPath keeps brackets in a path
    // from acting as wildcards.
    s += "for ($i = 0; $i -lt 90; $i++) {\r\n"
         "    $proc = Get-Process -Id $pidToWait -ErrorAction SilentlyContinue\r\n"
         "    if (-not $proc) { break }\r\n"
         "    Start-Sleep -Milliseconds 500\r\n"
         "}\r\n"
         "Start-Sleep -Milliseconds 500\r\n"
         "for ($i = 0; $i -lt 20; $i++) {\r\n"
         "    try {\r\n"
         "        Copy-Item -LiteralPath $source -Destination $target -Force -ErrorAction Stop\r\n"
         "        break\r\n"
         "    } catch {\r\n"
         "        Start-Sleep -Milliseconds 500\r\n"
         "    }\r\n"
         "}\r\n"
         "if ($argsList) {\r\n"
         "    Start-Process -FilePath $target -ArgumentList $argsList\r\n"
         "} else {\r\n"
         "    Start-Process -FilePath $target\r\n"
         "}\r\n"
         "Remove-Item -LiteralPath $MyInvocation.MyCommand.Path -Force -ErrorAction "
         "SilentlyContinue\r\n";
    return s;
}

}  // namespace mrv
