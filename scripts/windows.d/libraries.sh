# The libraries the Windows programs link, cross-built with MinGW-w64 from Debian's own source
# packages. Sourced by scripts/windows.
#
# Everything lives under $WINDOWS_CACHE (default ~/.cache/miravel-windows):
#   apt/      a deb-src list for bookworm and apt's lists for it, apart from the system's sources
#   src/      the unpacked source packages
#   <key>/    the installed libraries; <key> names the source versions and the compiler's, so a
#             second run with the same ones finds everything built and takes seconds.
# Each library is marked done by a stamp that also covers its build steps below: changing how a
# library is built rebuilds that library.

WINDOWS_CACHE=${MIRAVEL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/miravel-windows}
MINGW=x86_64-w64-mingw32
JOBS=$("$(dirname "${BASH_SOURCE[0]}")/../jobs")
# Source packages and the versions tried, newest first: a mirror may lack the newest one.
declare -A SOURCE_VERSIONS=(
  [openssl]="3.0.20-1~deb12u2 3.0.17-1~deb12u2"
  [curl]="7.88.1-10+deb12u15 7.88.1-10+deb12u5"
  [qt6-base]="6.4.2+dfsg-10"
  [sqlite3]="3.40.1-2+deb12u2"
)
SOURCE_ORDER=(openssl curl sqlite3 qt6-base)

apt_sources() {
  local tool=$1
  shift
  local apt=$WINDOWS_CACHE/apt
  "$tool" -o Dir::Etc::sourcelist="$apt/sources.list" -o Dir::Etc::sourceparts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root "$@"
}

# Writes the deb-src list and refreshes apt's lists for it when they are missing.
prepare_source_lists() {
  local apt=$WINDOWS_CACHE/apt
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/sources.list"
  cat >"$apt/sources.list.d/bookworm-src.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
  if ! compgen -G "$apt/lists/*Sources*" >/dev/null; then
    apt_sources apt-get update -qq
  fi
}

# Unpacks source package $1 into src/ (once) and prints its folder.
fetch_source() {
  local package=$1 version
  local src=$WINDOWS_CACHE/src
  mkdir -p "$src"
  for version in ${SOURCE_VERSIONS[$package]}; do
    local upstream=${version%-*}
    local dir="$src/$package-$upstream"
    if [ -f "$dir/.unpacked" ]; then
      echo "$dir"
      return
    fi
    if (cd "$src" && apt_sources apt-get source -qq "$package=$version" >&2); then
      touch "$dir/.unpacked"
      echo "$dir"
      return
    fi
    echo "scripts/windows: $package $version is not on the mirror, trying an older one" >&2
  done
  echo "scripts/windows: no source of $package could be fetched" >&2
  return 1
}

# The cache key: the source versions that are unpacked (or would be fetched first) and the
# cross compiler's version.
libraries_key() {
  local key="gcc-$($MINGW-g++-posix -dumpfullversion)" package version
  for package in "${SOURCE_ORDER[@]}"; do
    version=$(basename "$(fetch_source "$package")")
    key+="_${version}"
  done
  echo "$key" | tr '+~:' '---'
}

# Runs build step $2 (a function, given the library's source folder) for library $1 unless its
# stamp says it is done.
build_once() {
  local name=$1 step=$2
  local stamp_dir=$WINDOWS_PREFIX/.stamps
  local stamp
  stamp="$stamp_dir/$name-$(declare -f "$step" | sha256sum | cut -c1-16)"
  [ -f "$stamp" ] && return
  echo "scripts/windows: building $name for Windows" >&2
  local started=$SECONDS
  if [ -n "${SOURCE_VERSIONS[$name]:-}" ]; then
    "$step" "$(fetch_source "$name")"
  else
    "$step"
  fi
  mkdir -p "$stamp_dir"
  rm -f "$stamp_dir/$name"-*
  touch "$stamp"
  echo "scripts/windows: $name built in $((SECONDS - started)) s" >&2
}

# Only the two libraries and their headers: no command-line program, loadable modules or manuals,
# none of which the programs load.
build_openssl() {
  local src=$1
  local build=$WINDOWS_CACHE/build/openssl
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" &&
    CC=gcc-posix "$src/Configure" mingw64 --cross-compile-prefix=$MINGW- \
      --prefix="$WINDOWS_PREFIX" --libdir=lib no-tests no-module shared >/dev/null &&
    make -j"$JOBS" build_libs >/dev/null && make install_dev >/dev/null)
}

build_curl() {
  local src=$1
  local build=$WINDOWS_CACHE/build/curl
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DMIRAVEL_WINDOWS_PREFIX="$WINDOWS_PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$WINDOWS_PREFIX" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_USE_OPENSSL=ON -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON >/dev/null
  cmake --build "$build" -j"$JOBS" >/dev/null
  cmake --install "$build" >/dev/null
}

# SQLite's one-file form is generated from its source tree (with tclsh), then compiled alone.
build_sqlite3() {
  local src=$1
  local build=$WINDOWS_CACHE/build/sqlite3
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$src/configure" >/dev/null && make -j"$JOBS" sqlite3.c >/dev/null)
  $MINGW-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -shared \
    -o "$build/libsqlite3-0.dll" "$build/sqlite3.c" -Wl,--out-implib,"$build/libsqlite3.dll.a"
  install -D -m644 "$build/sqlite3.h" "$WINDOWS_PREFIX/include/sqlite3.h"
  install -D -m644 "$build/libsqlite3.dll.a" "$WINDOWS_PREFIX/lib/libsqlite3.dll.a"
  install -D -m755 "$build/libsqlite3-0.dll" "$WINDOWS_PREFIX/bin/libsqlite3-0.dll"
}

# qtbase: Core, Gui, Widgets, Network and Test, the host tools taken from the system's Qt of the
# same version, and only what the programs and their tests load: the windows and offscreen
# platforms, the ICO image format (PNG is built in), local sockets but no TLS backend (TLS is
# libcurl's and OpenSSL's), no Concurrent, Xml, Sql, PrintSupport, OpenGL or D-Bus.
# 6.4.2 refers to the DirectWrite font database in the Windows platform plugin when only
# DirectWrite 3 is on; with Direct2D off that class is not built, so its use is guarded by both.
build_qt6_base() {
  local src=$1
  local build=$WINDOWS_CACHE/build/qtbase
  local integration=$src/src/plugins/platforms/windows/qwindowsintegration.cpp
  if ! grep -q 'QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)' "$integration"; then
    sed -i 's/QT_CONFIG(directwrite3)/QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
      "$integration"
  fi
  # The longest build by far: a run that was interrupted is continued where it stopped.
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DMIRAVEL_WINDOWS_PREFIX="$WINDOWS_PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$WINDOWS_PREFIX" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    -DFEATURE_schannel=OFF -DFEATURE_networklistmanager=OFF \
    >"$WINDOWS_CACHE/build/qtbase-configure.log"
  cmake --build "$build" -j"$JOBS" >"$WINDOWS_CACHE/build/qtbase-build.log"
  cmake --install "$build" >/dev/null
}

# GoogleTest from the sources Debian installs with libgtest-dev.
build_googletest() {
  local build=$WINDOWS_CACHE/build/googletest
  rm -rf "$build"
  cmake -S /usr/src/googletest -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$WINDOWS_PREFIX" \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$build" -j"$JOBS" >/dev/null
  cmake --install "$build" >/dev/null
}

# The header-only libraries are the same for every system: their Debian headers and CMake
# package files are copied, where a cross build's find_package looks. The copies keep the
# originals' times, so copying them again on every run leaves the build up to date.
copy_header_libraries() {
  mkdir -p "$WINDOWS_PREFIX/include" "$WINDOWS_PREFIX/share/cmake"
  cp -rp /usr/include/nlohmann /usr/include/CLI /usr/include/httplib.h "$WINDOWS_PREFIX/include/"
  cp -rp /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$WINDOWS_PREFIX/share/cmake/"
}

# Builds what is missing and sets WINDOWS_PREFIX to the folder that holds it all.
build_windows_libraries() {
  prepare_source_lists
  WINDOWS_PREFIX=$WINDOWS_CACHE/$(libraries_key)
  mkdir -p "$WINDOWS_PREFIX"
  build_once openssl build_openssl
  build_once curl build_curl
  build_once sqlite3 build_sqlite3
  build_once googletest build_googletest
  build_once qt6-base build_qt6_base
  copy_header_libraries
}
