#!/usr/bin/env bash
# Runs a Windows test program under Wine against real servers on this machine's loopback: nginx
# with a test CA (and the same files behind another CA's certificate), and the dev site listing
# itself as a test server. The program gets their addresses in MRV_NGINX_BASE,
# MRV_NGINX_ROGUE_BASE and MRV_DEVSITE_BASE (the dev site's request log in MRV_DEVSITE_LOG) and
# trusts exactly the test CA. Qt draws offscreen.
# Wine's exit codes can mislead (a missing DLL, a program that never started), so the verdict is
# the test report the program writes, not its exit code.
# Usage: run-under-wine.sh --devsite <dev site program> --dlls <dir:dir...> --qt-plugins <dir>
#                          --work <dir> <program.exe> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
while [ $# -gt 0 ]; do
  case $1 in
    --devsite) devsite=$2; shift 2 ;;
    --dlls) dll_dirs=$2; shift 2 ;;
    --qt-plugins) qt_plugins=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) break ;;
  esac
done
program=$1
shift

mkdir -p "$work"
work=$(cd "$work" && pwd)
# shellcheck source=wine-prefix.sh
source "$here/wine-prefix.sh"
use_wine_prefix "$work/wine-prefix" "$dll_dirs"

# shellcheck source=servers.sh
source "$here/servers.sh"
start_nginx "$work"
start_devsite "$work" "$devsite" --test-server "$NGINX_BASE"
export MRV_NGINX_BASE=$NGINX_BASE MRV_NGINX_ROGUE_BASE=$NGINX_ROGUE_BASE MRV_DEVSITE_BASE=$DEVSITE_BASE
export MRV_DEVSITE_LOG
MRV_DEVSITE_LOG=$(winepath -w "$work/devsite.err")
# Wine does not hand QT_* variables to Windows programs; it hands WINEQT_* ones over as QT_*.
# Without them Qt would pick its Windows platform, which has no screen here: no window would get
# a system window, so none would close or become active.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_PLUGIN_PATH
WINEQT_PLUGIN_PATH=$(winepath -w "$qt_plugins")
export SSL_CERT_FILE
SSL_CERT_FILE=$(winepath -w "$CA_PEM")
unset SSL_CERT_DIR CURL_CA_BUNDLE

report=$work/report.xml
rm -f "$report"
status=0
wine "$program" --gtest_output="xml:$(winepath -w "$report")" "$@" > "$work/test.log" 2>&1 ||
  status=$?
cat "$work/test.log"
if [ ! -s "$report" ]; then
  echo "the program wrote no test report (Wine's exit status: $status)" >&2
  exit 1
fi
summary=$(grep -m1 '<testsuites' "$report")
tests=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$summary")
failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$summary")
errors=$(sed -n 's/.* errors="\([0-9]*\)".*/\1/p' <<<"$summary")
echo "under Wine: $tests tests, $failures failed, $errors errors (exit status $status)"
[ "${tests:-0}" -gt 0 ] && [ "$failures" = 0 ] && [ "$errors" = 0 ] && [ "$status" = 0 ]
