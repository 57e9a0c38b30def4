#!/usr/bin/env bash
# The software as a user gets it: installed into a temporary prefix from a
# finished build, used from there only, and packaged as a .deb.
#
#   tests/install/install_test.sh [BUILD_DIR]      (default: build/default)
#
# 1. cmake --install puts every file where it belongs; installed ELF files
#    carry no RUNPATH but $ORIGIN-relative ones, and each resolves its
#    libraries without LD_LIBRARY_PATH.
# 2. examples/host, as installed under share/, builds out of tree against the
#    installed files, once with find_package(Tremmox) and once with
#    pkg-config.
# 3. The installed tmregsvr registers the installed libtmApi.so; each built
#    host example plays its ramp on the installed simulator, and the frames
#    the seat received are checked.
# 4. The README's game-developer guide runs as written (guide_test.sh).
# 5. cpack -G DEB builds the package; its file list and dependencies are
#    checked, and its files, unpacked, find their libraries.
#
# Prints one line per check and "install: N passed, M failed"; exits 1 when
# a check failed.
set -uo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
build=$(realpath "${1:-build/default}")
here=$top/tests/install

work=$(mktemp -d /tmp/tremmox-install-test.XXXXXX)
prefix=$work/prefix
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then
    "$prefix/bin/tremmox-seatsim" ctl quit >/dev/null 2>&1 || kill "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Nothing from the build tree may help the installed files find each other.
unset LD_LIBRARY_PATH TREMMOX_HID_MODULE
export TREMMOX_REGISTRY_DIR=$work/registry
export TREMMOX_SEATSIM_SOCKET=$work/seatsim.sock

passed=0
failed=0
# check NAME COMMAND...: runs the command, its output kept in $work/NAME.log.
check() {
  local name=$1
  shift
  if "$@" >"$work/$name.log" 2>&1; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    sed 's/^/    /' "$work/$name.log" | tail -40
    failed=$((failed + 1))
  fi
}

# --- 1. install ------------------------------------------------------------

install_tree() { cmake --install "$build" --prefix "$prefix"; }

layout_is_complete() {
  local missing=0 f
  for f in \
      bin/tmreg bin/tmregsvr bin/tmxplay bin/tremmox-seatsim bin/tmseat bin/krvControlPanel \
      share/applications/krvControlPanel.desktop \
      lib/libtremmox-activation.so lib/libtremmox-activation.so.0 \
      lib/libtremmox-hid.so lib/libtremmox-hid.so.0 \
      lib/tremmox/libtmApi.so \
      include/tremmox/tremmox.h include/tremmox/itremmox.h include/tremmox/com.h \
      include/tremmox/activation.h \
      lib/pkgconfig/tremmox.pc lib/cmake/Tremmox/TremmoxConfig.cmake \
      lib/cmake/Tremmox/TremmoxConfigVersion.cmake lib/cmake/Tremmox/TremmoxTargets.cmake \
      lib/udev/rules.d/70-tremmox.rules \
      share/tremmox/examples/effects/explosion.xml share/tremmox/examples/effects/README.md \
      share/tremmox/examples/host/host_example.cpp share/tremmox/examples/host/CMakeLists.txt \
      share/doc/tremmox/README.md share/doc/tremmox/tremmox-seatsim.md; do
    if [ ! -e "$prefix/$f" ]; then
      echo "missing: $f"
      missing=1
    fi
  done
  # Nothing of the tests, benchmarks or build helpers.
  if find "$prefix" \( -name '*test*' -o -name '*bench*' -o -name '*.a' \) | grep .; then
    echo "files that do not belong in an installation (above)"
    missing=1
  fi
  return $missing
}

# SONAME of each shared library: libNAME.so.0, the name programs record.
sonames_are_versioned() {
  local bad=0 lib soname
  for lib in libtremmox-activation libtremmox-hid tremmox/libtmApi; do
    soname=$(readelf -d "$prefix/lib/$lib.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
    echo "$lib.so: SONAME $soname"
    [ "$soname" = "$(basename "$lib").so.0" ] || bad=1
  done
  return $bad
}

# Every RUNPATH entry of every installed ELF file starts with $ORIGIN.
runpaths_are_relative() {
  local bad=0 f paths entry
  while IFS= read -r f; do
    head -c 4 "$f" | grep -q "ELF" || continue
    paths=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    echo "${f#"$prefix"/}: ${paths:-(none)}"
    IFS=: read -ra entries <<<"$paths"
    for entry in "${entries[@]}"; do
      case $entry in
        '$ORIGIN' | '$ORIGIN/'*) ;;
        *) echo "  not relative to the file: $entry"; bad=1 ;;
      esac
    done
  done < <(find "$prefix" -type f)
  return $bad
}

# ldd finds every library of the programs and libraries from the prefix.
libraries_resolve() {
  local bad=0 f
  for f in "$prefix"/bin/* "$prefix"/lib/tremmox/libtmApi.so "$prefix"/lib/libtremmox-*.so; do
    if ldd "$f" | grep -q "not found"; then
      echo "$f:"; ldd "$f" | grep "not found"; bad=1
    fi
  done
  # tmxplay takes the activation library of this installation.
  local used
  used=$(ldd "$prefix/bin/tmxplay" | sed -n 's/.*libtremmox-activation.so.0 => \(.*\) (.*/\1/p')
  echo "tmxplay uses $used"
  [ "$(realpath "$used")" = "$(realpath "$prefix/lib/libtremmox-activation.so.0")" ] || bad=1
  return $bad
}

check install install_tree
check layout layout_is_complete
check sonames sonames_are_versioned
check runpaths runpaths_are_relative
check libraries_resolve libraries_resolve

# --- 2. the host example against the installed files -----------------------

# The example as installed (a copy, since the installed tree is read-only to
# a user), so that nothing of the source tree is near.
cp -r "$prefix/share/tremmox/examples/host" "$work/host-src"

build_with_find_package() {
  cmake -S "$work/host-src" -B "$work/host-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" &&
    cmake --build "$work/host-cmake" &&
    grep -q "Tremmox_DIR:PATH=$prefix/lib/cmake/Tremmox" "$work/host-cmake/CMakeCache.txt"
}
build_with_pkg_config() {
  PKG_CONFIG_PATH=$prefix/lib/pkgconfig \
    cmake -S "$work/host-src" -B "$work/host-pkgconfig" -G Ninja -DTREMMOX_USE_PKGCONFIG=ON &&
    cmake --build "$work/host-pkgconfig" &&
    ldd "$work/host-pkgconfig/tremmox-host-example" |
      grep -q "libtremmox-activation.so.0 => $prefix/lib/"
}
check host_find_package build_with_find_package
check host_pkg_config build_with_pkg_config

# --- 3. register, play on the simulator, read the frames back --------------

start_simulator() {
  "$prefix/bin/tremmox-seatsim" --no-view --quiet &
  sim_pid=$!
  "$prefix/bin/tremmox-seatsim" ctl wait --seconds 10
}
register() {
  "$prefix/bin/tmregsvr" "$prefix/lib/tremmox/libtmApi.so" &&
    "$prefix/bin/tmreg" query \
      'HKCR\CLSID\{22420DBA-2927-4D71-B6B8-028982A62B72}\InprocServer32' |
      grep -F "$prefix/lib/tremmox/libtmApi.so"
}
# Plays the example built in $1; the seat must have received the ramp (all
# six zones up to at least 240) and then the silence frame.
plays_on_the_seat() {
  local from
  from=$("$prefix/bin/tremmox-seatsim" ctl frames seat0 --max 0 | sed -n 's/^next \([0-9]*\).*/\1/p')
  "$1/tremmox-host-example" | tee "$work/host-output.txt" || return 1
  grep -q "status 0 (seat open)" "$work/host-output.txt" || return 1
  "$prefix/bin/tremmox-seatsim" ctl frames seat0 --from "${from:-1}" >"$work/frames.txt" || return 1
  cat "$work/frames.txt"
  awk '$3 == "len" && $5 == "zones" {
         frames++
         all = 1
         for (i = 6; i <= 11; i++) if ($i < 240) all = 0
         if (all) loud++
         last = $6 + $7 + $8 + $9 + $10 + $11
       }
       END { exit !(frames > 0 && loud > 0 && last == 0) }' "$work/frames.txt"
}

check simulator start_simulator
check register register
check play_find_package_build plays_on_the_seat "$work/host-cmake"
check play_pkg_config_build plays_on_the_seat "$work/host-pkgconfig"
if [ -n "$sim_pid" ]; then
  "$prefix/bin/tremmox-seatsim" ctl quit >/dev/null 2>&1
  wait "$sim_pid" 2>/dev/null
  sim_pid=
fi

# --- 4. the guide ------------------------------------------------------------

check guide bash "$here/guide_test.sh" "$prefix" "$top/README.md"

# --- 5. the Debian package ---------------------------------------------------

build_deb() {
  (cd "$build" && cpack -G DEB -B "$work/deb") && ls "$work"/deb/tremmox_*.deb
}
deb_holds_the_installation() {
  local deb list f bad=0
  deb=$(ls "$work"/deb/tremmox_*.deb) || return 1
  list=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
  echo "$list"
  for f in /usr/bin/tmxplay /usr/bin/tmreg /usr/bin/tmregsvr /usr/bin/tremmox-seatsim \
           /usr/bin/tmseat /usr/bin/krvControlPanel /usr/share/applications/krvControlPanel.desktop \
           /usr/lib/tremmox/libtmApi.so /usr/lib/libtremmox-activation.so.0 \
           /usr/lib/libtremmox-hid.so /usr/include/tremmox/tremmox.h \
           /usr/lib/pkgconfig/tremmox.pc /usr/lib/cmake/Tremmox/TremmoxConfig.cmake \
           /usr/lib/udev/rules.d/70-tremmox.rules \
           /usr/share/tremmox/examples/effects/explosion.xml; do
    grep -qx "$f" <<<"$list" || { echo "missing from the package: $f"; bad=1; }
  done
  grep -E "$build|/tmp/" <<<"$list" && bad=1
  return $bad
}
deb_declares_its_dependencies() {
  local deb depends p bad=0
  deb=$(ls "$work"/deb/tremmox_*.deb) || return 1
  dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
  depends=$(dpkg-deb -f "$deb" Depends)
  for p in libc6 libstdc++6 libudev1 libusb-1.0-0 libtinyxml2.6.2v5 libqt6core6 libqt6svg6; do
    grep -q "\b$p\b" <<<"$depends" || { echo "not declared: $p"; bad=1; }
  done
  grep -q "tremmox" <<<"$depends" && { echo "depends on itself"; bad=1; }
  # The maintainer script that applies the udev rule to a seat already there.
  dpkg-deb -I "$deb" postinst | grep -q "udevadm trigger --subsystem-match=hidraw" ||
    { echo "no postinst applying the udev rule"; bad=1; }
  return $bad
}
# The package's programs and libraries find each other where it puts them.
deb_contents_resolve() {
  local deb bad=0 f
  deb=$(ls "$work"/deb/tremmox_*.deb) || return 1
  dpkg-deb -x "$deb" "$work/debroot" || return 1
  for f in "$work"/debroot/usr/bin/* "$work"/debroot/usr/lib/tremmox/libtmApi.so; do
    if ldd "$f" | grep "not found"; then
      echo "in $f"; bad=1
    fi
  done
  ldd "$work/debroot/usr/bin/tmxplay" | grep -q "=> $work/debroot/usr/bin/../lib/libtremmox-activation" ||
    bad=1
  return $bad
}
check deb_build build_deb
check deb_files deb_holds_the_installation
check deb_depends deb_declares_its_dependencies
check deb_resolve deb_contents_resolve

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
