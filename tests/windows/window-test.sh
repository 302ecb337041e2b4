#!/usr/bin/env bash
# The installer and the real window under Wine, on a virtual screen. Installs the setup program
# silently into a fresh Wine prefix, starts the installed program against nginx and the dev site
# on loopback (and a second time, which hands over to the first), starts a measurement from the
# keyboard, waits for the result dialog and for the result to reach the dev site, keeps
# screenshots, then uninstalls and checks that nothing but the user's data folder is left.
# Usage: window-test.sh --devsite <dev site program> --work <dir> --screenshots <dir> <setup.exe>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
while [ $# -gt 0 ]; do
  case $1 in
    --devsite) devsite=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --screenshots) screenshots=$2; shift 2 ;;
    *) break ;;
  esac
done
setup=$1
[ -s "$setup" ] || { echo "no installer at $setup: build the \"installer\" target" >&2; exit 1; }

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# wait_for <seconds> <command...>: true once the command succeeds within the time.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.5
  done
}

rm -rf "$work"
mkdir -p "$work" "$screenshots"
work=$(cd "$work" && pwd)
# shellcheck source=servers.sh
source "$here/servers.sh"
start_nginx "$work"
start_devsite "$work" "$devsite" --test-server "$NGINX_BASE"

# A screen of its own, on the first free display number.
Xvfb -displayfd 3 -screen 0 1280x860x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  stop_servers
}
trap cleanup EXIT
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY

# The installed program must bring every DLL it needs: no DLL folders are added.
# shellcheck source=wine-prefix.sh
source "$here/wine-prefix.sh"
use_wine_prefix "$work/wine-prefix" ""
local_app_data=$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local
installed=$local_app_data/Programs/Miravel
start_menu_link="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Miravel.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Miravel'

wine "$setup" /S
wineserver --wait
for file in miravel.exe miravel-cli.exe uninstall.exe icon.ico platforms/qwindows.dll \
  translations/qtbase_ru.qm; do
  [ -f "$installed/$file" ] || fail "the installer left out $file"
done
[ -f "$start_menu_link" ] || fail "no Start-menu shortcut"
wine reg query "$uninstall_key" /v UninstallString > /dev/null 2>&1 ||
  fail "the uninstaller is not registered for \"Apps & features\""

# The installed window, against the dev site, trusting the test CA.
export MIRAVEL_SITE_URL=$DEVSITE_BASE MIRAVEL_INSTANCE_NAME=miravel-window-test
export SSL_CERT_FILE
SSL_CERT_FILE=$(winepath -w "$CA_PEM")
unset SSL_CERT_DIR CURL_CA_BUNDLE
wine "$installed/miravel.exe" > "$work/miravel.log" 2>&1 &
app_pid=$!
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(find_window "$1")" ]; }
wait_for 60 has_window '^Miravel ' || { cat "$work/miravel.log" >&2; fail "the window did not open"; }
window=$(find_window '^Miravel ')
# A second start hands over to the running window and ends.
timeout 60 wine "$installed/miravel.exe" > "$work/second.log" 2>&1 || true
[ "$(xdotool search --onlyvisible --name '^Miravel ' | wc -l)" = 1 ] ||
  fail "a second start did not hand over to the running window"
# The catalogue has arrived when the dev site has been asked for it.
wait_for 30 grep -q 'servers' "$work/devsite.err" || fail "the window never asked for the catalogue"
sleep 2
import -window root "$screenshots/windows-main.png"

# Enter on the test page starts a measurement, as the start button does.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --window "$window" Return
wait_for 120 has_window '^Результат' || {
  import -window root "$work/no-result.png"
  cat "$work/miravel.log" >&2
  fail "no result dialog (the screen is in $work/no-result.png)"
}
wait_for 30 grep -q 'measurement/save.* 200' "$work/devsite.err" ||
  fail "the result did not reach the dev site"
grep -q 'GET /garbage.php' "$work/nginx/access.log" || fail "nothing was downloaded from nginx"
grep -q 'POST /empty.php' "$work/nginx/access.log" || fail "nothing was uploaded to nginx"
sleep 1
import -window root "$screenshots/windows-result.png"
echo "screenshots: $screenshots/windows-main.png, $screenshots/windows-result.png"

wineserver -k
wineserver --wait
wait "$app_pid" 2>/dev/null || true
data_files=$(ls "$local_app_data/MiravelPC")
wine "$installed/uninstall.exe" /S
wineserver --wait
[ ! -e "$installed" ] || fail "the uninstaller left $(find "$installed" | head -5)"
[ ! -e "$start_menu_link" ] || fail "the uninstaller left the Start-menu shortcut"
! wine reg query "$uninstall_key" > /dev/null 2>&1 || fail "the uninstaller left its registry key"
[ "$(ls "$local_app_data/MiravelPC")" = "$data_files" ] || fail "the user's data folder changed"
echo "installed, measured, uninstalled: only the data folder is left (${data_files//$'\n'/ })"
