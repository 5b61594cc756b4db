#!/usr/bin/env bash
# Runs one of the README's commands as a newcomer would, on a fresh Debian root
# with only the base system and no locale:
#
#   sudo bash tools/fresh_root.sh [--user root|sudo|nosudo] [--keep DIR] [--env NAME=VALUE]
#                                 RELEASE 'COMMAND'
#
# for example `sudo bash tools/fresh_root.sh trixie 'bash tools/test.sh'`.
# RELEASE is a Debian code name (bookworm = 12, trixie = 13). The root is made
# with debootstrap from the host's Debian mirror; the sources go in as a clone
# of the checked-out commit with the working tree's changes and new files on
# top, and COMMAND runs there with nothing in its environment but PATH and
# HOME: as root, or as a user `newcomer` who may use sudo, or as one who may
# not. The exit code is COMMAND's. The root is deleted afterwards unless --keep names where to put it
# (an existing root there is used again, as a second run would find it).
# --env adds a variable to COMMAND's environment, for example
# DISPLAY=127.0.0.1:7 for an X server started on the host with -listen tcp.
set -euo pipefail

user=root
keep=
extra_env=()
while [[ $# -gt 2 ]]; do
  case $1 in
    --user) user=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --env) extra_env+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
if [[ $# -ne 2 || ! $user =~ ^(root|sudo|nosudo)$ ]]; then
  sed -n '2,18s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
release=$1
command=$2
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh_root.sh makes a root with debootstrap and chroot: run it as root." >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  echo "== Installing debootstrap"
  env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap \
    >/dev/null
fi

source_dir=$(cd "$(dirname "$0")/.." && pwd)
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)\/*$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
         head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}

if [[ -n $keep ]]; then
  root=$keep
  mkdir -p "$root"
else
  root=$(mktemp -d /var/tmp/fresh-root-"$release".XXXXXX)
  chmod 755 "$root"  # the root's / must be open to the user who runs in it
fi
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -f "$root.debootstrap.log"
  [[ -z $keep ]] || return 0
  # Never delete through a mount that is still there (the host's /tmp, /dev).
  if grep -q " $root/" /proc/mounts; then
    echo "fresh_root.sh: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP  # so that the mounts go when the run is stopped

if [[ ! -x $root/usr/bin/apt-get ]]; then
  echo "== Making a fresh $release root in $root"
  start=$SECONDS
  debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 30 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; exit 1; }
  rm -f "$root.debootstrap.log"
  security=${mirror%/debian}/debian-security
  rm -f "$root/etc/apt/sources.list"
  cat >"$root/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: $release $release-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: $release-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  echo "   made in $((SECONDS - start)) s"
fi

# The host's /tmp too: X servers pick a free display by the lock files there,
# and their sockets' abstract names are shared with the host, so an Xvfb in
# the root must see the host's locks not to take a display already in use.
for dir in proc dev dev/pts dev/shm tmp; do
  mkdir -p "$root/$dir"
  mount --bind "/$dir" "$root/$dir"
  mounted+=("$root/$dir")
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
home=/root
if [[ $user != root ]]; then
  home=/home/newcomer
  if ! in_root id newcomer >/dev/null 2>&1; then
    in_root useradd --create-home --shell /bin/bash newcomer
  fi
  if [[ $user == sudo ]]; then
    if [[ ! -x $root/usr/bin/sudo ]]; then
      in_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
      in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sudo >/dev/null
    fi
    echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/newcomer"
    chmod 440 "$root/etc/sudoers.d/newcomer"
  else
    rm -f "$root/etc/sudoers.d/newcomer"
  fi
fi

# The sources, as a clone brings them (the checked-out commit), with the
# working tree's changes and new files on top.
# A kept root's tree (and its build trees) stays, with the files brought up
# to date, as a second run finds it.
tree=$home/brightness-example
if [[ -d $root$tree/.git ]]; then
  git -c safe.directory='*' -C "$root$tree" fetch -q "$source_dir" HEAD
  git -c safe.directory='*' -C "$root$tree" reset -q --hard FETCH_HEAD
else
  rm -rf "${root:?}$tree"
  mkdir -p "$(dirname "$root$tree")"
  git clone -q --no-hardlinks "$source_dir" "$root$tree"
fi
(cd "$source_dir" && git ls-files -z --modified --others --exclude-standard |
   while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
   tar --null -T - -cf -) |
  tar -xf - -C "$root$tree"
if [[ $user != root ]]; then in_root chown -R newcomer:newcomer "$home"; fi

echo "== In the $release root as $user: $command"
set +e
if [[ $user == root ]]; then
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    "${extra_env[@]}" bash -lc "cd $tree && $command"
else
  chroot --userspec=newcomer:newcomer "$root" /usr/bin/env -i HOME=$home \
    PATH=/usr/local/bin:/usr/bin:/bin "${extra_env[@]}" bash -lc "cd $tree && $command"
fi
status=$?
set -e
echo "== $release root as $user: exit $status"
exit "$status"
