#!/usr/bin/env bash
# The Debian package, built and used as a user gets it, on fresh roots of each
# release named (bookworm = Debian 12, trixie = 13; both when none is named):
#
#   sudo bash tools/package_test.sh [--apt-archive DIR] [--keep-packages DIR] [RELEASE...]
#
# 1. One root with only the base system (tools/fresh_root.sh, debootstrap from
#    this machine's Debian mirror), made once and copied for the next steps.
# 2. In a copy: the build dependencies that debian/control names, then
#    `dpkg-buildpackage -b -us -uc` and `dpkg-buildpackage -S -us -uc`, and
#    lintian on both, which must report no error and no warning; the metainfo
#    as the package holds it must pass `appstreamcli validate --strict`.
# 3. On Debian 13, in another copy: the cross build for arm64 (`dpkg
#    --add-architecture arm64`, `dpkg-buildpackage -aarm64 -Pcross`), lintian
#    on it and its contents (`dpkg -c`), which must hold the same files as the
#    package of this machine's architecture; then the arm64 package installed
#    there and its program run under qemu-aarch64 on an Xvfb of 24 bits with
#    no locale, whose window must show the sample picture exactly and which
#    must print nothing. (Once on one release: what it
#    proves, debian/rules and the build dependencies, is the same on both;
#    Debian 12's cross build passes it too.)
# 4. In another copy: the package installed as apt installs it by default,
#    with what it and its dependencies recommend, and its window on an Xvfb
#    of 24 bits dumped: the reference for step 5.
# 5. In another copy: what `apt-get install --no-install-recommends
#    ./brightness-example_*.deb` pulls in (simulated), which must hold no
#    build tool (compiler, make, CMake, development package); those packages
#    installed, then the package itself, which must then bring nothing more;
#    `brightness-example --help` with no locale, which must print the usage
#    and nothing on standard error; the installed program on an Xvfb of 24
#    bits with no locale, whose window must show the sample picture exactly
#    (tests/package/picture_check.cc, compiled in step 2 with Qt alone) and be
#    the reference window pixel for pixel (its captions and label laid out
#    in the font the package depends on, not in one a recommended package
#    brings), and which must print nothing; then `apt-get purge
#    brightness-example`, after which the root must hold the same files as
#    before the package's install.
#
# The packages that debootstrap and apt download go into one archive per
# release, shared by that release's roots: a temporary one, or DIR of
# --apt-archive, kept for the next run. --keep-packages copies what the
# builds made (.deb, .dsc, .changes ...) into DIR/RELEASE/. Each step's time
# is printed, and a summary at the end; with 8 processors or more the
# releases run side by side. The exit code is non-zero when any step failed.
# Needs root, as tools/fresh_root.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."

# The steps inside a root, run by this script through tools/fresh_root.sh.
step_start=-1
step() {
  ((step_start < 0)) || echo "   took $((SECONDS - step_start)) s"
  step_start=$SECONDS
  [[ -z ${1:-} ]] || echo "-- $1"
}
apt_get() { env DEBIAN_FRONTEND=noninteractive apt-get -q -o Dpkg::Use-Pty=0 "$@"; }
# apt-get with its output in LOG, shown only when it fails.
apt_get_logged() {
  local log=$1
  shift
  apt_get "$@" >"$log" 2>&1 || { tail -n 40 "$log"; return 1; }
}

build_in_root() {
  local out=$1
  step "Build dependencies (debian/control), build-essential and lintian"
  apt_get_logged "$out/apt.log" update
  apt_get_logged "$out/apt.log" install -y --no-install-recommends build-essential lintian
  apt_get_logged "$out/apt.log" build-dep -y --no-install-recommends ./
  step "dpkg-buildpackage -b -us -uc"
  DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1 || { tail -n 40 "$out/build.log"; return 1; }
  step "appstreamcli validate --strict: the metainfo as the package holds it"
  local metainfo
  metainfo=$(find debian/brightness-example/usr/share/metainfo -name '*.metainfo.xml')
  appstreamcli --version | sed 's/^/   /'
  appstreamcli validate --strict --no-net "$metainfo" | sed 's/^/   /' || return 1
  dpkg-deb -c ../brightness-example_"$(dpkg-parsechangelog -S Version)"_*.deb |
    awk '{ print $6 }' | sort >"$out/contents"
  step "dpkg-buildpackage -S -us -uc"
  dpkg-buildpackage -S -us -uc >"$out/source.log" 2>&1 || { tail -n 40 "$out/source.log"; return 1; }
  local version
  version=$(dpkg-parsechangelog -S Version)
  local binary=../brightness-example_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes
  local source=../brightness-example_${version}_source.changes
  step "lintian on the binary and the source package"
  lintian --version
  # Infos are shown, not failed on; every error and warning fails.
  lintian --fail-on error,warning --display-info "$binary" "$source" || return 1
  echo "   no error and no warning"
  cp ../brightness-example*_"$version"[_.]* "$out/"
  step "The picture check, compiled with Qt alone"
  # g++ and Qt's development files are there as build dependencies; the
  # check runs in the install root on the Qt libraries the package pulls in.
  g++ -std=c++20 -O2 -fPIC -I. tests/package/picture_check.cc tests/xvfb/xwd_image.cc \
    $(pkg-config --cflags --libs Qt6Gui) -o "$out/package-picture-check"
  cp window/resources/sample.jpg "$out/"
  step
}

cross_build_in_root() {
  local out=$1
  step "arm64 added; crossbuild-essential-arm64, lintian and the build dependencies for arm64"
  dpkg --add-architecture arm64
  apt_get_logged "$out/cross-apt.log" update
  apt_get_logged "$out/cross-apt.log" install -y --no-install-recommends build-essential \
    crossbuild-essential-arm64 lintian
  apt_get_logged "$out/cross-apt.log" build-dep -y --no-install-recommends -a arm64 -Pcross ./
  step "dpkg-buildpackage -aarm64 -Pcross -b -us -uc"
  DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -aarm64 -Pcross -b -us -uc \
    >"$out/cross-build.log" 2>&1 || { tail -n 40 "$out/cross-build.log"; return 1; }
  local deb
  deb=$(echo ../brightness-example_"$(dpkg-parsechangelog -S Version)"_arm64.deb)
  step "lintian and dpkg -c on the arm64 package"
  lintian --fail-on error,warning --display-info "${deb%.deb}.changes" 2>/dev/null ||
    lintian --fail-on error,warning --display-info "$deb" || return 1
  echo "   no error and no warning"
  dpkg-deb -f "$deb" Architecture Depends | sed 's/^/   /'
  local file
  dpkg-deb -x "$deb" "$out/arm64-tree"
  file=$(od -An -tx1 -j18 -N2 "$out/arm64-tree/usr/bin/brightness-example")
  # ELF e_machine 0xb7: AArch64.
  [[ $file == " b7 00" ]] || { echo "FAIL: usr/bin/brightness-example is not an AArch64 program ($file)"; return 1; }
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sort >"$out/contents-arm64"
  if ! diff "$out/contents" "$out/contents-arm64"; then
    echo "FAIL: the arm64 package holds other files than the $(dpkg --print-architecture) one"
    return 1
  fi
  echo "   $(grep -c . "$out/contents-arm64") entries, as in the $(dpkg --print-architecture) package"
  cp "$deb" "$out/"
  # The arm64 libraries it depends on are there beside the machine's own,
  # as the cross build's dependencies; the picture check is this machine's
  # program and needs this machine's Qt.
  step "The arm64 package installed; its window under qemu-aarch64 on Xvfb, with no locale: the sample picture, nothing printed"
  apt_get_logged "$out/cross-apt.log" install -y --no-install-recommends xvfb x11-apps x11-utils \
    libqt6gui6 "$out/$(basename "$deb")"
  check_window "$out" "$out/arm64-window.xwd" "" /usr/bin/qemu-aarch64 || return 1
  step
}

# Every file of the root, but the run's own (its tree, the shared folders),
# what apt and dpkg keep about themselves (logs, package lists, the download
# cache, the -old copies of dpkg's state) and man-db's index, which its
# trigger rebuilds at every install of a manual page.
root_files() {
  local out=$1
  find / \( -path /proc -o -path /dev -o -path /sys -o -path /tmp -o -path /run -o -path "$out" \
    -o -path "$PWD" -o -path /var/cache/apt -o -path /var/lib/apt/lists -o -path /var/log \
    -o -path /var/cache/man \) -prune \
    -o -print | grep -v -E '^/var/(lib/dpkg/[^/]*-old|cache/debconf/[^/]*-old)$' | sort
}

# Starts Xvfb at depth 24 on a free display; sets display and xvfb_pid.
start_xvfb() {
  local log=$1
  : >"$log.display"
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$log.display" 2>"$log" &
  xvfb_pid=$!
  local i
  for ((i = 0; i < 100; ++i)); do
    [[ -s $log.display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$log"; return 1; }
    sleep 0.1
  done
  display=:$(head -n 1 "$log.display")
  [[ $display != : ]] || { echo "Xvfb gave no display"; cat "$log"; return 1; }
}

# Runs the installed program and waits, within bounds, for its window to show
# the sample picture. Its home (caches, settings) is in the scratch folder, so
# that what it writes there is not taken for a file of the package.
#   check_window OUT DUMP [REFERENCE [EMULATOR]]
# keeps the window's dump in DUMP; with REFERENCE (which may be empty), the
# whole window must be the one that dump shows; with EMULATOR, the program
# runs under it (a package of another architecture). The program runs with
# no locale, as the rest of this check does, and must print nothing.
check_window() {
  local out=$1 dump=$2 reference=${3:-} emulator=${4:-}
  local caption="Zarvok's Brightness Example - DIB sections"
  local scratch=$1/scratch${emulator:+-emulated} display xvfb_pid program_pid window= said= i
  mkdir -p "$scratch/home"
  # A runtime folder of the user's own, as a desktop session has; without
  # it Qt says which one it takes instead.
  mkdir -p -m 700 "$scratch/runtime"
  start_xvfb "$scratch/xvfb.log" || return 1
  HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime DISPLAY=$display ${emulator:+"$emulator"} \
    /usr/bin/brightness-example >"$scratch/program.log" 2>&1 &
  program_pid=$!
  for ((i = 0; i < 300; ++i)); do
    window=$(DISPLAY=$display xwininfo -name "$caption" 2>/dev/null | awk '/Window id:/ { print $4 }')
    [[ -z $window ]] || break
    sleep 0.1
  done
  local status=1
  if [[ -z $window ]]; then
    echo "no window \"$caption\" after 30 s"
  else
    for ((i = 0; i < 150; ++i)); do
      if DISPLAY=$display xwd -id "$window" -silent >"$dump" &&
        said=$(LC_ALL=C.UTF-8 "$out/package-picture-check" "$dump" "$out/sample.jpg" \
          ${reference:+"$reference"}); then
        status=0
        break
      fi
      sleep 0.2
    done
    echo "   $said"
  fi
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  if ((status == 0)) && [[ -s $scratch/program.log ]]; then
    echo "FAIL: the program printed:"
    status=1
  fi
  if ((status != 0)); then
    echo "The program's output:"
    cat "$scratch/program.log"
  fi
  return "$status"
}

# The packages that apt-get LOG installed new, one a line.
new_packages() {
  awk '/^The following NEW packages will be installed:/ { on = 1; next }
       on && /^  / { print; next } { on = 0 }' "$1" | tr -s ' \n' '\n' | grep -v '^$' || true
}

install_in_root() {
  local out=$1 scratch=$1/scratch
  mkdir -p "$scratch"
  step "The check's own tools: Xvfb, xwd, xwininfo"
  apt_get_logged "$scratch/apt.log" update
  apt_get_logged "$scratch/apt.log" install -y --no-install-recommends xvfb x11-apps x11-utils
  local deb
  deb=$(echo "$out"/brightness-example_*_"$(dpkg --print-architecture)".deb)

  step "apt-get install --no-install-recommends ./brightness-example_*.deb: what it pulls in (simulated)"
  apt_get_logged "$scratch/simulated.log" install -s -y --no-install-recommends "$deb"
  grep -E '^[0-9]+ upgraded' "$scratch/simulated.log" | sed 's/^/   /'
  local pulled
  pulled=$(new_packages "$scratch/simulated.log" | grep -vx brightness-example || true)
  echo "   pulled in with it: $(grep -c . <<<"$pulled") packages:"
  fmt -w 76 <<<"$pulled" | sed 's/^/     /'
  local tools
  tools=$(grep -E -- '-dev($|-)|^(g\+\+|gcc|cpp|clang|llvm|cmake|make|binutils|build-essential|dpkg-dev|debhelper|pkgconf|pkg-config)(-|$)' \
          <<<"$pulled" || true)
  if [[ -n $tools ]]; then
    echo "FAIL: the install pulls in build tools:" $tools
    return 1
  fi
  # Those packages (and the upgrades the simulation showed) go in first, so
  # that the file lists before the package's install and after its purge
  # differ by what the package itself left, not by what its dependencies'
  # own scripts make (a machine id, caches, backups of the user database).
  step "Its runtime dependencies, as the simulation listed them"
  mapfile -t wanted < <(awk '/^Inst / && $2 != "brightness-example" { print $2 }' "$scratch/simulated.log")
  apt_get_logged "$scratch/apt.log" install -y --no-install-recommends "${wanted[@]}"
  root_files "$out" >"$scratch/files-before"

  step "apt-get install --no-install-recommends ./brightness-example_*.deb"
  apt_get_logged "$scratch/install.log" install -y --no-install-recommends "$deb"
  local installed
  installed=$(new_packages "$scratch/install.log")
  if [[ $installed != brightness-example ]]; then
    echo "FAIL: the install put in more than the simulation said:" $installed
    return 1
  fi
  echo "   $(dpkg -L brightness-example | while read -r f; do [[ ! -f $f ]] || echo; done | wc -l) files installed"

  step "brightness-example --help with no locale: the usage, nothing on standard error"
  env -i PATH=/usr/bin:/bin /usr/bin/brightness-example --help >"$scratch/help.out" 2>"$scratch/help.err" ||
    { echo "FAIL: --help exited with status $?"; cat "$scratch/help.err"; return 1; }
  if [[ -s $scratch/help.err ]]; then
    echo "FAIL: --help printed on standard error:"
    cat "$scratch/help.err"
    return 1
  fi
  grep -q -- '--slow-motion' "$scratch/help.out" || { echo "FAIL: --help printed no usage"; cat "$scratch/help.out"; return 1; }
  echo "   $(wc -l <"$scratch/help.out") lines of usage, nothing else"

  step "The installed program on Xvfb, with no locale: the sample picture, the window as with Recommends, nothing printed"
  check_window "$out" "$scratch/without-recommends.xwd" "$out/with-recommends.xwd" || return 1

  step "apt-get purge brightness-example"
  apt_get_logged "$scratch/purge.log" purge -y brightness-example
  root_files "$out" >"$scratch/files-after"
  if ! diff "$scratch/files-before" "$scratch/files-after" >"$scratch/files.diff"; then
    echo "FAIL: the root's files after the purge are not those before the install:"
    head -n 40 "$scratch/files.diff"
    return 1
  fi
  echo "   the root holds the same $(wc -l <"$scratch/files-after") files as before the install"

  step
}

# The package installed as apt installs it by default, with what it and its
# dependencies recommend; its window's dump is the reference that the
# install without them must match.
recommends_in_root() {
  local out=$1 scratch=$1/scratch-recommends
  mkdir -p "$scratch"
  step "The check's own tools: Xvfb, xwd, xwininfo"
  apt_get_logged "$scratch/apt.log" update
  apt_get_logged "$scratch/apt.log" install -y --no-install-recommends xvfb x11-apps x11-utils
  step "apt-get install ./brightness-example_*.deb, with what it recommends"
  apt_get_logged "$scratch/install.log" install -y \
    "$(echo "$out"/brightness-example_*_"$(dpkg --print-architecture)".deb)"
  echo "   $(new_packages "$scratch/install.log" | grep -c .) packages new"
  step "The installed program on Xvfb: its window, the reference"
  check_window "$out" "$out/with-recommends.xwd" || return 1
  step
}

if [[ ${1:-} == --in-root ]]; then
  case $2 in
    build) build_in_root "$3" ;;
    cross) cross_build_in_root "$3" ;;
    recommends) recommends_in_root "$3" ;;
    install) install_in_root "$3" ;;
    *) echo "package_test.sh: no step '$2' in a root" >&2; exit 2 ;;
  esac
  exit
fi

# The run on this machine.
archive=
keep_packages=
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --apt-archive) archive=$(realpath -m "$2"); shift 2 ;;
    --keep-packages) keep_packages=$(realpath -m "$2"); shift 2 ;;
    *) sed -n '2,/^set -euo/s/^# \{0,1\}//p' "$0" | sed '$d' >&2; exit 2 ;;
  esac
done
releases=("$@")
((${#releases[@]})) || releases=(bookworm trixie)
if [[ $(id -u) -ne 0 ]]; then
  echo "package_test.sh makes fresh Debian roots with debootstrap: run it as root." >&2
  exit 2
fi

work=$(mktemp -d /var/tmp/package-test.XXXXXX)
chmod 755 "$work"  # apt reads the package as its own user
cleanup() {
  if grep -q " $work/" /proc/mounts; then
    echo "package_test.sh: $work still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
archive=${archive:-$work/apt-archives}

# One release's three steps; their times go into $work/RELEASE.times.
test_release() {
  local release=$1
  local base=$work/$release-base out=$work/$release-out
  local -a shared=(--apt-archive "$archive/$release" --bind "$out")
  mkdir -p "$out"
  local start status=0
  timed() {
    local name=$1
    shift
    start=$SECONDS
    "$@" || status=$?
    printf '%s|%s|%d\n' "$name" "$( ((status == 0)) && echo passed || echo FAILED)" \
      $((SECONDS - start)) >>"$work/$release.times"
    return "$status"
  }
  timed "root made (debootstrap)" bash tools/fresh_root.sh --keep "$base" "${shared[@]}" "$release" true &&
    timed "package built, lintian" bash tools/fresh_root.sh --base "$base" "${shared[@]}" "$release" \
      "bash tools/package_test.sh --in-root build $out" &&
    { [[ $release != trixie ]] ||
      timed "arm64 cross build, lintian" bash tools/fresh_root.sh --base "$base" "${shared[@]}" \
        "$release" "bash tools/package_test.sh --in-root cross $out"; } &&
    timed "installed with Recommends" bash tools/fresh_root.sh --base "$base" "${shared[@]}" \
      "$release" "bash tools/package_test.sh --in-root recommends $out" &&
    timed "installed, run, purged" bash tools/fresh_root.sh --base "$base" "${shared[@]}" "$release" \
      "bash tools/package_test.sh --in-root install $out" || true
  if [[ -n $keep_packages ]]; then
    mkdir -p "$keep_packages/$release"
    find "$out" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.dsc' -o -name '*.changes' \
      -o -name '*.buildinfo' -o -name '*.tar.*' \) -exec cp {} "$keep_packages/$release/" \;
  fi
  return "$status"
}

start_all=$SECONDS
failed=0
if (($(nproc) >= 8 && ${#releases[@]} > 1)); then
  pids=()
  for release in "${releases[@]}"; do
    test_release "$release" >"$work/$release.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!releases[@]}"; do
    wait "${pids[i]}" || failed=1
    echo
    echo "=== Package on ${releases[i]} (ran alongside; its output)"
    cat "$work/${releases[i]}.log"
  done
else
  for release in "${releases[@]}"; do
    echo
    echo "=== Package on $release"
    test_release "$release" || failed=1
  done
fi

echo
echo "=== Package test summary ($(nproc) processors)"
for release in "${releases[@]}"; do
  while IFS='|' read -r name result took; do
    printf '%-10s %-26s %-7s %dm%02ds\n' "$release" "$name" "$result" $((took / 60)) $((took % 60))
  done <"$work/$release.times"
done
took=$((SECONDS - start_all))
printf '%-37s %-7s %dm%02ds\n' "Whole package test" "$( ((failed == 0)) && echo passed || echo FAILED)" \
  $((took / 60)) $((took % 60))
exit "$failed"
