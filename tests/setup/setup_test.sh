#!/usr/bin/env bash
# Runs tools/setup.sh in a sandbox of stand-ins: dpkg-query answers from a list
# of installed packages, id -u answers a chosen user id, dpkg knows only this
# machine's own architecture, apt-get, dpkg and sudo only record their calls, and PATH holds nothing else, so whether sudo exists is
# up to each case. Usage: setup_test.sh PATH/TO/setup.sh
set -uo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The tools the script may use, linked from the system; sudo is never among them.
mkdir -p "$work/system"
for tool in bash cat env grep mktemp rm sed; do ln -s "$(command -v "$tool")" "$work/system/$tool"; done

os_release() {  # os_release ID VERSION_ID
  printf 'PRETTY_NAME="test"\nID=%s\nVERSION_ID="%s"\n' "$1" "$2" >"$work/os-release"
}

# run_setup UID SUDO INSTALLED SET: SUDO is none, allows or refuses; INSTALLED
# is none or all. Leaves the exit code in $code, the output in $out and the
# recorded calls in $calls.
run_setup() {
  local uid=$1 sudo=$2 installed=$3 set_name=$4
  rm -rf "$work/bin" "$work/calls"
  mkdir -p "$work/bin"
  touch "$work/calls"
  cat >"$work/bin/id" <<STUB
#!$work/system/bash
echo $uid
STUB
  cat >"$work/bin/dpkg-query" <<STUB
#!$work/system/bash
echo "dpkg-query \$*" >>$work/calls
[[ $installed == all ]] && printf 'install ok installed'
exit 0
STUB
  cat >"$work/bin/dpkg" <<STUB
#!$work/system/bash
echo "dpkg \$*" >>$work/calls
STUB
  cat >"$work/bin/apt-get" <<STUB
#!$work/system/bash
echo "apt-get \$*" >>$work/calls
STUB
  if [[ $sudo != none ]]; then
    cat >"$work/bin/sudo" <<STUB
#!$work/system/bash
echo "sudo \$*" >>$work/calls
[[ $sudo == allows ]] || { echo "sudo: a password is required" >&2; exit 1; }
[[ \$1 == -n ]] && shift
"\$@"
STUB
  fi
  chmod +x "$work/bin/"*
  out=$(env -i PATH="$work/bin:$work/system" BRIGHTNESS_OS_RELEASE="$work/os-release" \
          "$work/system/bash" "$setup" "$set_name" 2>&1)
  code=$?
  calls=$(cat "$work/calls")
}

check() {  # check NAME CONDITION...
  local name=$1
  shift
  if ! "$@"; then
    echo "FAILED: $name"
    echo "  exit code $code; output:"
    sed 's/^/    /' <<<"$out"
    echo "  calls:"
    sed 's/^/    /' <<<"$calls"
    failures=$((failures + 1))
  fi
}
has() { grep -qF -- "$1" <<<"$2"; }
lacks() { ! grep -qF -- "$1" <<<"$2"; }

# A user without sudo: told which packages are missing and the one command,
# a non-zero exit, and no package manager call.
for case in "12 program" "13 program" "12 tests" "13 tests"; do
  read -r version set_name <<<"$case"
  os_release debian "$version"
  run_setup 1000 none none "$set_name"
  name="no sudo, Debian $version, $set_name"
  check "$name: non-zero exit" test "$code" -ne 0
  check "$name: names the missing packages" has "These packages are missing: g++ cmake" "$out"
  check "$name: gives the command" \
    has "apt-get update && apt-get install --no-install-recommends g++ cmake" "$out"
  check "$name: says why" has "sudo is not installed" "$out"
  check "$name: no install tried" lacks "apt-get" "$calls"
  if [[ $set_name == tests ]]; then
    check "$name: lists the test tools" has "clang libclang-rt-dev clang-format" "$out"
    check "$name: lists Qt for arm64" has "qt6-base-dev:arm64" "$out"
    check "$name: adds arm64 first" \
      has "dpkg --add-architecture arm64 && apt-get update && apt-get install" "$out"
  else
    check "$name: only the program's needs" lacks "libgtest-dev" "$out"
    check "$name: no other architecture" lacks "add-architecture" "$out"
  fi
done
echo "What a user without sudo sees (Debian 12, tools/run.sh):"
os_release debian 12
run_setup 1000 none none program
sed 's/^/  | /' <<<"$out"

# sudo that refuses: the same message after sudo's own.
os_release debian 12
run_setup 1000 refuses none program
check "sudo refuses: non-zero exit" test "$code" -ne 0
check "sudo refuses: says so" has "sudo refused" "$out"
check "sudo refuses: gives the command" has "apt-get install --no-install-recommends g++" "$out"

# Root, and a user with sudo: the missing packages are installed.
for uid_sudo in "0 none" "1000 allows"; do
  read -r uid sudo <<<"$uid_sudo"
  os_release debian 13
  run_setup "$uid" "$sudo" none tests
  name="uid $uid, sudo $sudo"
  check "$name: exit 0" test "$code" -eq 0
  check "$name: updates the lists" has "apt-get update" "$calls"
  check "$name: installs the missing packages" \
    has "install -y -q --no-install-recommends g++ cmake make" "$calls"
  check "$name: Qt for arm64 among them" has "qt6-base-dev:arm64" "$calls"
  check "$name: adds arm64 before the lists are read" \
    test "$(grep -n -m1 -e 'dpkg --add-architecture arm64' -e 'apt-get update' <<<"$calls")" \
    = "$(grep -n -m1 'dpkg --add-architecture arm64' <<<"$calls")"
done
# The program alone needs no other architecture.
os_release debian 12
run_setup 0 none none program
check "program as root: no other architecture" lacks "add-architecture" "$calls"


# Everything installed: no package manager call, even without sudo.
os_release debian 12
run_setup 1000 none all tests
check "all installed: exit 0" test "$code" -eq 0
check "all installed: no install" lacks "apt-get" "$calls"

# A system it does not know: says what is needed, calls no package tool.
for id_version in "fedora 40" "ubuntu 24.04" "debian 11"; do
  read -r id version <<<"$id_version"
  os_release "$id" "$version"
  run_setup 0 none none tests
  name="unknown system $id $version"
  check "$name: non-zero exit" test "$code" -ne 0
  check "$name: names the system" has "'$id $version'" "$out"
  check "$name: says what is needed" has "Qt 6.4 or later" "$out"
  check "$name: says how to go on" has "BRIGHTNESS_SKIP_SETUP=1" "$out"
  check "$name: no package tool called" test -z "$calls"
done
rm -f "$work/os-release"
run_setup 0 none none program
check "no os-release: non-zero exit" test "$code" -ne 0
check "no os-release: says what is needed" has "Qt 6.4 or later" "$out"

# Skipped on request.
os_release debian 12
out=$(env -i PATH="$work/bin:$work/system" BRIGHTNESS_SKIP_SETUP=1 \
        BRIGHTNESS_OS_RELEASE="$work/os-release" "$work/system/bash" "$setup" tests 2>&1)
code=$?
check "skipped: exit 0" test "$code" -eq 0

if ((failures)); then
  echo "$failures checks failed"
  exit 1
fi
echo "All checks passed."
