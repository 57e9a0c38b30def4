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
# 5. The README's seat-owner commands build the four packages (cpack) and
#    install them (apt, simulated); their file lists and
#    dependencies are checked, their files, unpacked, find their libraries,
#    lintian finds no error and no warning in them, the panel's AppStream
#    metadata validates, and the install manifest of step 1 is left alone.
# 6. The README's uninstall removes the installation of step 1, and nothing
#    outside its prefix.
#
# Prints one line per check and "install: N passed, M failed"; exits 1 when
# a check failed.
set -uo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
build=$(realpath "${1:-build/default}")
here=$top/tests/install

work=$(mktemp -d /tmp/tremmox-install-test.XXXXXX)
# pkg-config's folder of this architecture, where tremmox.pc is installed.
pkgconfig_dir=lib/$(gcc -print-multiarch)/pkgconfig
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
      share/applications/example.tremmox.controlpanel.desktop \
      share/metainfo/example.tremmox.controlpanel.metainfo.xml \
      share/man/man1/tmxplay.1.gz share/man/man1/krvControlPanel.1.gz \
      share/bash-completion/completions/tmseat \
      lib/libtremmox-activation.so lib/libtremmox-activation.so.0 \
      lib/libtremmox-hid.so.0 \
      lib/tremmox/libtmApi.so \
      include/tremmox/tremmox.h include/tremmox/itremmox.h include/tremmox/com.h \
      include/tremmox/activation.h \
      "$pkgconfig_dir/tremmox.pc" lib/cmake/Tremmox/TremmoxConfig.cmake \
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
  PKG_CONFIG_PATH=$prefix/$pkgconfig_dir \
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

# --- 5. the Debian packages --------------------------------------------------

runtime_pkg=libtremmox-activation0
packages=("$runtime_pkg" libtremmox-dev tremmox-tools tremmox-control-panel)
deb_of() { ls "$build"/packages/"$1"_*.deb; }

# cpack stages each package on its own: the manifest of the installation
# above stays as it was, and so the README's uninstall stays within it.
manifest=$build/install_manifest.txt
cp "$manifest" "$work/manifest-before-cpack" 2>/dev/null
# The README's blocks as a reader runs them, from the top of the source
# tree, with this build and prefix in place of build/default and /usr/local;
# `sudo` is dropped, and apt only simulates, so that the machine's /usr is
# left alone.
readme_blocks() {
  bash "$here/readme_blocks.sh" "$top/README.md" "$@" |
    sed -e 's/\bsudo //g' -e "s#/usr/local#$prefix#g" -e "s#\\(\\./\\)\\{0,1\\}build/default#$build#g" \
        -e 's/\bapt install /apt-get install --simulate -y /'
}
# The seat owner's install: the README's cpack command, then its apt
# command, which must find every package it names and be able to install
# them with their dependencies.
build_deb() {
  local p
  rm -rf "$build/packages"
  readme_blocks "For seat owners" "apt install" >"$work/owner-install.sh" || return 1
  cat "$work/owner-install.sh"
  (cd "$top" && bash -e "$work/owner-install.sh") || return 1
  for p in "${packages[@]}"; do deb_of "$p" || return 1; done
}
manifest_is_kept() {
  cmp "$work/manifest-before-cpack" "$manifest" && grep -q "^$prefix/" "$manifest" &&
    ! grep -v "^$prefix/" "$manifest"
}
# package_holds PACKAGE FILE...: each file is in that package.
package_holds() {
  local pkg=$1 list f bad=0
  shift
  list=$(dpkg-deb -c "$(deb_of "$pkg")" | awk '{print $6}' | sed 's|^\./|/|')
  for f in "$@"; do
    grep -qx "$f" <<<"$list" || { echo "missing from $pkg: $f"; bad=1; }
  done
  grep -E "$build|/tmp/" <<<"$list" && bad=1
  return $bad
}
debs_hold_the_installation() {
  local bad=0 p
  for p in "${packages[@]}"; do
    package_holds "$p" "/usr/share/doc/$p/copyright" "/usr/share/doc/$p/changelog.gz" || bad=1
  done
  package_holds "$runtime_pkg" /usr/lib/tremmox/libtmApi.so /usr/lib/libtremmox-activation.so.0 \
    /usr/lib/libtremmox-hid.so.0 /usr/lib/udev/rules.d/70-tremmox.rules \
    /usr/share/doc/tremmox/README.md || bad=1
  package_holds libtremmox-dev /usr/include/tremmox/tremmox.h /usr/lib/libtremmox-activation.so \
    "/usr/$pkgconfig_dir/tremmox.pc" /usr/lib/cmake/Tremmox/TremmoxConfig.cmake \
    /usr/share/tremmox/examples/effects/explosion.xml || bad=1
  package_holds tremmox-tools /usr/bin/tmxplay /usr/bin/tmreg /usr/bin/tmregsvr \
    /usr/bin/tremmox-seatsim /usr/share/man/man1/tmxplay.1.gz /usr/share/man/man1/tmreg.1.gz \
    /usr/share/man/man1/tmregsvr.1.gz /usr/share/man/man1/tremmox-seatsim.1.gz \
    /usr/share/bash-completion/completions/tmxplay /usr/share/bash-completion/completions/tmreg \
    /usr/share/bash-completion/completions/tremmox-seatsim || bad=1
  package_holds tremmox-control-panel /usr/bin/krvControlPanel /usr/bin/tmseat \
    /usr/share/applications/example.tremmox.controlpanel.desktop \
    /usr/share/metainfo/example.tremmox.controlpanel.metainfo.xml \
    /usr/share/man/man1/krvControlPanel.1.gz /usr/share/man/man1/tmseat.1.gz \
    /usr/share/bash-completion/completions/tmseat || bad=1
  # Development links only in the -dev package.
  if dpkg-deb -c "$(deb_of "$runtime_pkg")" | grep -E '/lib/libtremmox-[a-z]+\.so( |$)'; then
    echo "a development link in $runtime_pkg"; bad=1
  fi
  return $bad
}
# depends_on PACKAGE DEP...: each is named in the package's Depends.
depends_on() {
  local pkg=$1 depends p bad=0
  shift
  depends=$(dpkg-deb -f "$(deb_of "$pkg")" Depends)
  echo "$pkg: $depends"
  for p in "$@"; do
    grep -qF -- "$p" <<<"$depends" || { echo "  not declared: $p"; bad=1; }
  done
  return $bad
}
debs_declare_their_dependencies() {
  local bad=0 version
  version=$(dpkg-deb -f "$(deb_of "$runtime_pkg")" Version)
  depends_on "$runtime_pkg" libc6 libstdc++6 libudev1 libusb-1.0-0 libtinyxml2.6.2v5 || bad=1
  # Qt belongs to the programs, never to the library package.
  dpkg-deb -f "$(deb_of "$runtime_pkg")" Depends | grep -q qt && { echo "Qt in $runtime_pkg"; bad=1; }
  depends_on libtremmox-dev "$runtime_pkg (= $version)" || bad=1
  depends_on tremmox-tools "$runtime_pkg (= $version)" libtinyxml2.6.2v5 || bad=1
  depends_on tremmox-control-panel "$runtime_pkg (= $version)" libqt6core6 libqt6svg6 || bad=1
  # The maintainer script that applies the udev rule to a seat already
  # there, and the trigger that refreshes the dynamic linker's cache.
  dpkg-deb -I "$(deb_of "$runtime_pkg")" postinst | grep -q "udevadm trigger --subsystem-match=hidraw" ||
    { echo "no postinst applying the udev rule"; bad=1; }
  dpkg-deb -I "$(deb_of "$runtime_pkg")" triggers | grep -qx "activate-noawait ldconfig" ||
    { echo "no ldconfig trigger"; bad=1; }
  dpkg-deb -I "$(deb_of "$runtime_pkg")" shlibs | grep -q "libtremmox-activation 0 $runtime_pkg" ||
    { echo "no shlibs entry for the activation library"; bad=1; }
  return $bad
}
# The packages' programs and libraries find each other where they put them.
debs_contents_resolve() {
  local bad=0 f p
  for p in "${packages[@]}"; do dpkg-deb -x "$(deb_of "$p")" "$work/debroot" || return 1; done
  for f in "$work"/debroot/usr/bin/* "$work"/debroot/usr/lib/tremmox/libtmApi.so; do
    if ldd "$f" | grep "not found"; then
      echo "in $f"; bad=1
    fi
  done
  ldd "$work/debroot/usr/bin/tmxplay" | grep -q "=> $work/debroot/usr/bin/../lib/libtremmox-activation" ||
    bad=1
  return $bad
}
# lintian on every package: no error and no warning. Informational and
# pedantic tags are printed; each one that may stay is listed here with its
# reason, and any other fails the check.
lintian_accepts_the_packages() {
  local debs=() p out bad=0
  for p in "${packages[@]}"; do debs+=("$(deb_of "$p")"); done
  out=$(lintian --pedantic --display-info --fail-on error,warning "${debs[@]}" 2>&1) || bad=1
  echo "$out"
  # The tag names that may stay, and why:
  #   binary-has-unneeded-section  CPack strips debug information only; the
  #       .comment section left names the compiler (a few bytes per file)
  #   no-symbols-control-file  the shlibs file declares what a program built
  #       against the libraries needs; their C ABIs are versioned by SONAME
  #   package-contains-documentation-outside-usr-share-doc  the examples'
  #       README.md and the host example's CMakeLists.txt belong to the
  #       examples a developer copies and builds
  local allowed='^(binary-has-unneeded-section|no-symbols-control-file|package-contains-documentation-outside-usr-share-doc)$'
  local tags
  tags=$(sed -nE 's/^[IP]: [^ ]+: ([a-z0-9-]+).*/\1/p' <<<"$out" | sort -u)
  for t in $tags; do
    grep -qE "$allowed" <<<"$t" || { echo "unexpected tag: $t"; bad=1; }
  done
  return $bad
}
metainfo_is_valid() {
  appstreamcli validate --no-net "$prefix/share/metainfo/example.tremmox.controlpanel.metainfo.xml" &&
    grep -q "^Categories=Settings;HardwareSettings;$" \
      "$prefix/share/applications/example.tremmox.controlpanel.desktop"
}
check deb_build build_deb
check manifest_kept manifest_is_kept
check deb_files debs_hold_the_installation
check deb_depends debs_declare_their_dependencies
check deb_resolve debs_contents_resolve
check lintian lintian_accepts_the_packages
check metainfo metainfo_is_valid

# --- 6. the README's uninstall ---------------------------------------------

# The uninstall removes every file the installation put under the prefix,
# and nothing else, even when the manifest lists files outside it (as one
# overwritten by a packaging run would).
uninstall_removes_only_the_prefix() {
  local outside=$work/outside/usr/lib/libtremmox-hid.so.0 f left=0
  mkdir -p "$(dirname "$outside")" && echo keep >"$outside"
  echo "$outside" >>"$manifest"
  readme_blocks "For seat owners" "install_manifest" >"$work/uninstall.sh" || return 1
  cat "$work/uninstall.sh"
  (cd "$top" && bash -e "$work/uninstall.sh") || return 1
  [ -f "$outside" ] || { echo "removed a file outside the prefix: $outside"; left=1; }
  while IFS= read -r f; do
    case $f in "$prefix"/*) [ -e "$f" ] && { echo "left: $f"; left=1; } ;; esac
  done <"$manifest"
  sed -i "\#^$outside\$#d" "$manifest"
  return $left
}
check uninstall uninstall_removes_only_the_prefix

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
