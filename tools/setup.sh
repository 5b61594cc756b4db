#!/usr/bin/env bash
# Installs what the project's two commands need, and nothing when it is all
# there already (no package manager call then):
#
#   tools/setup.sh program   what building and running the program needs
#   tools/setup.sh tests     that and everything the test command uses
#
# Knows Debian 12 and 13 (from /etc/os-release). On another system it says
# what is needed and stops. Installs as root, or through sudo; a user who has
# neither gets the list of missing packages and the command that installs
# them, and a non-zero exit, before anything is built. BRIGHTNESS_SKIP_SETUP=1
# skips all of this, for a system set up by hand.
set -euo pipefail

set_name=${1:-tests}
if [[ $set_name != program && $set_name != tests ]]; then
  echo "usage: tools/setup.sh [program|tests]" >&2
  exit 2
fi
[[ ${BRIGHTNESS_SKIP_SETUP:-0} == 1 ]] && exit 0

# The same names exist on Debian 12 and 13: the unversioned clang packages
# follow each release's default version.
program_packages=(g++ cmake make pkgconf qt6-base-dev libgl-dev fonts-liberation)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils time weston qt6-wayland dmz-cursor-theme mutter
  clang libclang-rt-dev clang-format
  desktop-file-utils appstream git jq
  g++-aarch64-linux-gnu qemu-user qt6-base-dev:arm64 qt6-wayland:arm64
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0 orca
)

needs_in_words() {
  cat <<EOF
Building and running the program needs: a C++20 compiler (GCC 12 or Clang 14
or later), CMake 3.25 or later with make, and Qt 6.4 or later (Widgets, Gui,
Core, with their development files).
EOF
  if [[ $set_name == tests ]]; then
    cat <<EOF
The test command needs as well: GoogleTest and GoogleMock, Google Benchmark,
Xvfb, xdotool, xwd, xwininfo, weston with Qt's Wayland plugin and the DMZ
cursor theme (the tests' weston shell takes its cursors from it), GNOME's
mutter (the tests run it nested on Xvfb, beside weston), GNU time,
clang with libFuzzer and the sanitizer runtimes, clang-format,
desktop-file-validate, appstreamcli, git, and jq for the benchmark table;
for the 64-bit ARM stage, the cross compiler g++-aarch64-linux-gnu,
qemu's user-mode emulator, and Qt for arm64 (qt6-base-dev:arm64 and
qt6-wayland:arm64, beside this machine's own, with arm64 added to dpkg's
architectures); for the screen reader's view a D-Bus session bus,
the AT-SPI bus (at-spi2-core) and Python 3 with libatspi's bindings, and the
screen reader Orca with a window manager (mutter) to run it against.
EOF
  fi
}

os_id=unknown
os_version=
if [[ -r ${BRIGHTNESS_OS_RELEASE:-/etc/os-release} ]]; then
  # shellcheck disable=SC1090
  os_id=$(. "${BRIGHTNESS_OS_RELEASE:-/etc/os-release}" && echo "${ID:-unknown}")
  os_version=$(. "${BRIGHTNESS_OS_RELEASE:-/etc/os-release}" && echo "${VERSION_ID:-}")
fi
if [[ $os_id != debian || ! $os_version =~ ^(12|13)$ ]]; then
  echo "tools/setup.sh knows how to install what it needs on Debian 12 and 13 only;"
  echo "this system is '$os_id${os_version:+ $os_version}'."
  needs_in_words
  echo "Install these, then run the command again with BRIGHTNESS_SKIP_SETUP=1."
  exit 1
fi

packages=("${program_packages[@]}")
[[ $set_name == tests ]] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
((${#missing[@]})) || exit 0

# A package of another architecture (NAME:arm64) installs beside the
# machine's own once dpkg knows that architecture.
add_architectures=()
for p in "${missing[@]}"; do
  [[ $p == *:* ]] || continue
  a=${p##*:}
  [[ " ${add_architectures[*]} " != *" $a "* ]] || continue
  dpkg --print-foreign-architectures 2>/dev/null | grep -qx "$a" || add_architectures+=("$a")
done
install_command="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
for a in "${add_architectures[@]}"; do install_command="dpkg --add-architecture $a && $install_command"; done
cannot_install() {
  echo
  echo "These packages are missing: ${missing[*]}"
  echo "Installing them needs root, and $1."
  echo "As root (su -, or ask whoever looks after this machine), run:"
  echo
  echo "  $install_command"
  echo
  echo "then run this command again."
  exit 1
} >&2

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  cannot_install "sudo is not installed"
fi

echo "Installing ${#missing[@]} packages: ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" >>"$log" 2>&1; }
add_architecture() {
  local a
  for a in "${add_architectures[@]}"; do "${as_root[@]}" dpkg --add-architecture "$a" >>"$log" 2>&1 || return; done
}
if ! add_architecture || ! apt update -q || ! apt install -y -q --no-install-recommends "${missing[@]}"; then
  if ((${#as_root[@]})) && ! sudo -n true 2>/dev/null; then
    cat "$log" >&2
    cannot_install "sudo refused"
  fi
  cat "$log" >&2
  echo "tools/setup.sh: the package install failed (above)." >&2
  exit 1
fi
grep -E '^([0-9]+ upgraded|After this operation)' "$log" || true
