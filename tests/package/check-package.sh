#!/usr/bin/env bash
# Makes the Debian package of the build in $1, installs it on this machine as a user would
# (apt-get install ./miravel_….deb), checks what it installed and removes it again.
set -euo pipefail
build=$(cd "$1" && pwd)
# The package is the machine's, not the build's: two suites on one machine (two clones) take
# turns.
exec 9>/tmp/miravel-package-test.lock
flock 9
SUDO=$([ "$(id -u)" -eq 0 ] && echo "" || echo sudo)
work=$(mktemp -d)
cleanup() {
  $SUDO dpkg --remove miravel >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# A package of the same version left by an earlier run would not be replaced.
$SUDO dpkg --remove miravel >/dev/null 2>&1 || true

cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
deb=$(ls "$work"/miravel_*_amd64.deb)
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || {
  echo "the package does not depend on the Qt libraries" >&2
  exit 1
}
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null

desktop-file-validate /usr/share/applications/miravel.desktop
appstreamcli validate --no-net /usr/share/metainfo/ru.miravel.Miravel.metainfo.xml
for size in 16 32 48 64 128 256 512; do
  test -s "/usr/share/icons/hicolor/${size}x${size}/apps/miravel.png"
done
test -s /usr/share/man/man1/miravel-cli.1
grep -qx 'ExecStart=miravel-cli agent run' /usr/lib/systemd/user/miravel-agent.service
/usr/bin/miravel-cli --help | grep -q 'Измеряет скорость соединения'

# The installed window starts and keeps running until it is stopped (timeout's 124).
status=0
# An instance name of its own: a window already open on this machine would take the start over.
env QT_QPA_PLATFORM=offscreen LOCALAPPDATA="$work/data" MIRAVEL_SITE_URL=https://127.0.0.1:9 \
  MIRAVEL_INSTANCE_NAME="miravel-package-test-$$" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus \
  timeout 4 /usr/bin/miravel >"$work/window.log" 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
  echo "the installed window ended with status $status:" >&2
  cat "$work/window.log" >&2
  exit 1
fi
test -f "$work/data/MiravelPC/config.json"
echo "installed, checked and removed"
