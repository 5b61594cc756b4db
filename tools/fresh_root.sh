#!/usr/bin/env bash
# Runs one of the README's commands as a newcomer would, on a fresh Debian root
# with only the base system and no locale:
#
#   sudo bash tools/fresh_root.sh [--user root|sudo|nosudo] [--keep DIR] [--base DIR]
#                                 [--apt-archive DIR] [--bind DIR] [--env NAME=VALUE]
#                                 RELEASE 'COMMAND'
#
# for example `sudo bash tools/fresh_root.sh trixie 'bash tools/test.sh'`.
# RELEASE is a Debian code name (bookworm = 12, trixie = 13). The root is made
# with debootstrap from the Debian mirror that this machine's own apt sources
# name (it stops with a message where they name none); the sources go in as a
# clone of the checked-out commit with the working tree's changes and new
# files on top, and COMMAND runs there with nothing in its environment but
# PATH and HOME: as root, or as a user `newcomer` who may use sudo, or as one
# who may not. The exit code is COMMAND's. The root is deleted afterwards
# unless --keep names where to put it (an existing root there is used again,
# as a second run would find it). --base makes the root as a copy of one kept
# before instead of running debootstrap. --apt-archive keeps the packages
# that debootstrap and apt download in a directory of this machine, so that
# roots made one after the other download each package once (one directory
# per release: apt locks it while it runs). --bind shows a directory of this
# machine at the same path in the root. --env adds a variable to COMMAND's
# environment, for example DISPLAY=127.0.0.1:7 for an X server started on
# the host with -listen tcp.
set -euo pipefail

user=root
keep=
base=
archive=
binds=()
extra_env=()
while [[ $# -gt 2 ]]; do
  case $1 in
    --user) user=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --base) base=$2; shift 2 ;;
    --apt-archive) archive=$2; shift 2 ;;
    --bind) binds+=("$2"); shift 2 ;;
    --env) extra_env+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
if [[ $# -ne 2 || ! $user =~ ^(root|sudo|nosudo)$ ]]; then
  sed -n '2,/^set -euo/s/^# \{0,1\}//p' "$0" | sed '$d' >&2
  exit 2
fi
release=$1
command=$2
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh_root.sh makes a root with debootstrap and chroot: run it as root." >&2
  exit 2
fi
if [[ -n $base && ! -x $base/usr/bin/apt-get ]]; then
  echo "fresh_root.sh: --base $base is not a root made before (it has no usr/bin/apt-get)." >&2
  exit 2
fi

source_dir=$(cd "$(dirname "$0")/.." && pwd)

# This machine's apt entries of type deb, as "URI SUITE..." lines: the
# one-line entries of sources.list and sources.list.d/*.list, and the deb822
# stanzas of sources.list.d/*.sources (but those with "Enabled: no").
host_apt_entries() {
  local f lists=() stanzas=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [[ -f $f ]] && lists+=("$f"); done
  for f in /etc/apt/sources.list.d/*.sources; do [[ -f $f ]] && stanzas+=("$f"); done
  if ((${#lists[@]})); then
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "${lists[@]}" | awk '$1 == "deb" { print $2, $3 }'
  fi
  for f in "${stanzas[@]}"; do
    awk 'function flush(  i) {
           if (types ~ /(^| )deb( |$)/ && enabled != "no") for (i = 1; i <= n; ++i) print uris[i], suites
           types = ""; suites = ""; enabled = ""; n = 0
         }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         /^[^ \t]/ { field = tolower($1); sub(/:$/, "", field); $1 = ""; value[field] = "" }
         { value[field] = value[field] " " $0 }  # a field may go on over indented lines
         field == "types" { types = value[field] }
         field == "uris" { n = split(value[field], uris, " ") }
         field == "suites" { suites = value[field] }
         field == "enabled" { enabled = value[field]; gsub(/[ \t]/, "", enabled); enabled = tolower(enabled) }
         END { flush() }' "$f"
  done
}
# The first http or https URI of an entry that lists one of the suites given.
host_mirror_for() {
  host_apt_entries |
    awk -v wanted=" $* " '$1 ~ /^https?:\/\// {
      for (i = 2; i <= NF; ++i) if (index(wanted, " " $i " ")) { print $1; exit }
    }' | sed 's:/*$::'
}
# A mirror that this machine uses for its own release serves the others too.
host_release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
[[ $host_release != "$release" ]] || host_release=
mirror=$(host_mirror_for "$release" ${host_release:+"$host_release"})
security=$(host_mirror_for "$release-security" ${host_release:+"$host_release-security"})
# Only a root not made before (not kept, no base to copy) needs debootstrap.
if [[ -z $base && ! -x ${keep:-/nonexistent}/usr/bin/apt-get ]]; then
  if [[ -z $mirror ]]; then
    cat >&2 <<EOF
fresh_root.sh: this machine's apt sources (/etc/apt/sources.list and the
files in /etc/apt/sources.list.d/) name no Debian mirror for
$release${host_release:+ or $host_release}, so there is nowhere to make the root from. Add an entry for
the mirror you use to them, then run this again.
EOF
    exit 2
  fi
  if ! command -v debootstrap >/dev/null; then
    echo "== Installing debootstrap"
    env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap \
      >/dev/null
  fi
fi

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

if [[ -n $archive ]]; then mkdir -p "$archive/partial"; fi
if [[ ! -x $root/usr/bin/apt-get && -n $base ]]; then
  start=$SECONDS
  cp -a --reflink=auto "$base/." "$root/"
  echo "== A fresh $release root in $root, copied from $base in $((SECONDS - start)) s"
elif [[ ! -x $root/usr/bin/apt-get ]]; then
  echo "== Making a fresh $release root in $root"
  start=$SECONDS
  debootstrap --variant=minbase ${archive:+"--cache-dir=$(realpath "$archive")"} \
    "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 30 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; exit 1; }
  rm -f "$root.debootstrap.log"
  rm -f "$root/etc/apt/sources.list"
  if [[ -z $security ]]; then
    echo "   this machine's apt sources name no security mirror, so the root has none either"
  fi
  {
    cat <<EOF
Types: deb
URIs: $mirror
Suites: $release $release-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    [[ -z $security ]] || cat <<EOF

Types: deb
URIs: $security
Suites: $release-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  } >"$root/etc/apt/sources.list.d/debian.sources"
  echo "   made in $((SECONDS - start)) s"
fi

# The host's /tmp too: X servers pick a free display by the lock files there,
# and their sockets' abstract names are shared with the host, so an Xvfb in
# the root must see the host's locks not to take a display already in use.
bind_in_root() {
  mkdir -p "$root$2"
  mount --bind "$1" "$root$2"
  mounted+=("$root$2")
}
for dir in proc dev dev/pts dev/shm tmp; do bind_in_root "/$dir" "/$dir"; done
if [[ -n $archive ]]; then bind_in_root "$archive" /var/cache/apt/archives; fi
for dir in "${binds[@]}"; do
  dir=$(realpath "$dir")
  bind_in_root "$dir" "$dir"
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
