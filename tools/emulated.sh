#!/usr/bin/env bash
# Runs a command where every 64-bit ARM program it starts, and every one
# those start in turn, runs under qemu's user-mode emulator:
#
#   tools/emulated.sh COMMAND [ARG...]
#
# The command runs in a user namespace of its own (unshare --user
# --map-root-user --mount) with a binfmt_misc of that namespace mounted and
# one entry in it, for AArch64 ELF programs, handing them to qemu-aarch64.
# The machine's own binfmt_misc entries are neither read nor changed, and the
# entry ends with the namespace. Linux gives each user namespace a
# binfmt_misc of its own since 6.7; on an older kernel the script says so and
# exits with status 77, running nothing. Native
# programs (Xvfb, xdotool, weston, a shell) run natively beside the emulated
# ones. The arm64 libraries are where multiarch installs them
# (/usr/lib/aarch64-linux-gnu, libc6:arm64's loader in /lib), so the
# emulator needs no root of its own.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: tools/emulated.sh COMMAND [ARG...]" >&2
  exit 2
fi

# The ELF header of a 64-bit little-endian executable or shared object for
# AArch64 (e_machine 0xb7), with the bytes that may differ masked.
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

if [[ $1 == --in-namespace ]]; then
  shift
  emulator=$1
  shift
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  # F: the kernel opens the emulator now, so it is found from any folder.
  printf '%s' ":qemu-aarch64:M::$magic:$mask:$emulator:F" >/proc/sys/fs/binfmt_misc/register
  exec "$@"
fi

kernel=$(uname -r)
IFS=.- read -r major minor _ <<<"$kernel"
if ((major < 6 || (major == 6 && minor < 7))); then
  echo "tools/emulated.sh: Linux $kernel gives no user namespace a binfmt_misc of its own" >&2
  echo "(that came with 6.7), and this script does not touch the machine's own entries." >&2
  exit 77
fi
emulator=$(command -v qemu-aarch64) || {
  echo "tools/emulated.sh: qemu-aarch64 is not installed (Debian's qemu-user)." >&2
  exit 1
}
[[ -e /lib/ld-linux-aarch64.so.1 ]] || {
  echo "tools/emulated.sh: there is no arm64 C library (libc6:arm64; tools/setup.sh tests installs it)." >&2
  exit 1
}
exec unshare --user --map-root-user --mount bash "$0" --in-namespace "$emulator" "$@"
