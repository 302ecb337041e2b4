# shellcheck shell=bash
# Sourced: use_wine_prefix <folder> <dll-dir:dll-dir...> prepares a 64-bit Wine prefix of our own
# (made once; Wine's Mono and Gecko installers are not wanted) and lets Windows programs find the
# DLLs in the given folders. Wine has no Windows fonts: Noto Sans, which covers Cyrillic, stands in
# for the system's sans-serif.
use_wine_prefix() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init > "$WINEPREFIX.boot.log" 2>&1
    wineserver --wait
    cp /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf \
       /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  local dir path=
  IFS=: read -ra dirs <<<"$2"
  for dir in "${dirs[@]}"; do
    path=${path:+$path;}$(winepath -w "$dir")
  done
  export WINEPATH=$path
}
