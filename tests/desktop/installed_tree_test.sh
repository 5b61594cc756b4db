#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop needs of it:
#   installed_tree_test.sh BUILD_DIR APP_ID CHECK [ICON SIZES...]
# CHECK "tree": the program, the desktop entry, the metainfo, the manual page
# and the icons at every size (each PNG of its size) and as SVG;
# "desktop-entry" and "metainfo": the installed file passes
# desktop-file-validate without a hint, or appstreamcli validate --strict
# --no-net (nothing found but pedantic hints).
# Exits 77 (skipped) when the validator is not installed.
set -euo pipefail
build=$1
app_id=$2
check=$3
shift 3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# Every install rule is in CMake's default component; naming it keeps the
# build's install_manifest.txt, the user's record of their own install, as it
# was (this install's list goes to install_manifest_Unspecified.txt).
cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
share=$prefix/share

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Width and height from a PNG's header chunk, as "W H".
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

case $check in
  tree)
    for file in bin/brightness-example share/applications/brightness-example.desktop \
      "share/metainfo/$app_id.metainfo.xml" share/icons/hicolor/scalable/apps/brightness-example.svg \
      share/man/man1/brightness-example.1; do
      [[ -s $prefix/$file ]] || fail "$file is not installed"
    done
    [[ -x $prefix/bin/brightness-example ]] || fail "the program is not executable"
    grep -q '<svg' "$share/icons/hicolor/scalable/apps/brightness-example.svg" || fail "the SVG is no SVG"
    for size in "$@"; do
      png=$share/icons/hicolor/${size}x$size/apps/brightness-example.png
      [[ -s $png ]] || fail "no ${size} x $size icon"
      [[ $(png_size "$png") == "$size $size" ]] || fail "the ${size} x $size icon is $(png_size "$png")"
    done
    # The names the files refer to are the installed ones.
    grep -qx 'Icon=brightness-example' "$share/applications/brightness-example.desktop" ||
      fail "the desktop entry names another icon"
    grep -q '<launchable type="desktop-id">brightness-example.desktop</launchable>' \
      "$share/metainfo/$app_id.metainfo.xml" || fail "the metainfo launches another desktop entry"
    echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
    ;;
  desktop-entry)
    command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is not installed"; exit 77; }
    said=$(desktop-file-validate "$share/applications/brightness-example.desktop" 2>&1) ||
      fail "desktop-file-validate: $said"
    # It also prints hints while passing; the entry must give none.
    [[ -z $said ]] || fail "desktop-file-validate: $said"
    ;;
  metainfo)
    command -v appstreamcli >/dev/null || { echo "appstreamcli is not installed"; exit 77; }
    # --strict: an info fails as an error or a warning does.
    said=$(appstreamcli validate --strict --no-net "$share/metainfo/$app_id.metainfo.xml" 2>&1) ||
      fail "appstreamcli: $said"
    ;;
  *)
    fail "unknown check $check"
    ;;
esac
