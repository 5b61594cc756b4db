#!/usr/bin/env bash
# Checks that the build states the layering: every project header that a C++
# file includes belongs to the file's own target or to a target that it links
# directly, every project target that a target links has a header that it
# includes, and every C++ file of the tree belongs to a target. The facts come
# from CMake itself: a tree in build-layers/ configured with every target
# lists them in layers.txt (cmake/layers.cmake). Last, README's picture of the
# layers must name, for each library folder, the targets its library links.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-layers
cmake -S . -B "$dir" -DBRIGHTNESS_ALL_TARGETS=ON >"$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
rm -f "$dir.log"

# Each tracked C++ file with the project headers it includes, as
# "include FILE HEADER" lines; "file FILE" lines name every file.
scan() {
  git ls-files '*.cc' '*.h' | while read -r file; do
    printf 'file\t%s\n' "$file"
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file" |
      while read -r header; do printf 'include\t%s\t%s\n' "$file" "$header"; done
  done
}

scan | awk -F'\t' '
  function folder_of(path) { sub(/\/[^\/]*$/, "", path); return path }
  function has(list, word) { return index(list " ", " " word " ") > 0 }
  FILENAME != "-" && $1 == "headers" {
    owns[$2] = $3; owners[$3] = owners[$3] " " $2
    if ($4 != "EXECUTABLE") library_owners[$3] = library_owners[$3] " " $2
    next
  }
  FILENAME != "-" && $1 == "links" {
    links[$2] = ""
    for (i = 3; i <= NF; ++i) if ($i != "") links[$2] = links[$2] " " $i
    next
  }
  FILENAME != "-" && $1 == "source" { targets_of[$3] = targets_of[$3] " " $2; next }
  $1 == "file" { files[$2] = 1; next }
  $1 == "include" { includes[$2] = includes[$2] " " $3; next }
  END {
    # A header belongs to the library that owns its folder; a header of a
    # folder of executables (tests, benchmarks) to those that include it.
    for (file in files) {
      if (file ~ /\.h$/ && (folder_of(file) in library_owners))
        targets_of[file] = library_owners[folder_of(file)]
    }
    do {
      grown = 0
      for (file in targets_of) {
        m = split(includes[file], headers, " ")
        n = split(targets_of[file], targets, " ")
        for (h = 1; h <= m; ++h) {
          folder = folder_of(headers[h])
          if (!(headers[h] in files) || (folder in library_owners) || !(folder in owners)) continue
          for (t = 1; t <= n; ++t) {
            if (owns[targets[t]] == folder && !has(targets_of[headers[h]], targets[t])) {
              targets_of[headers[h]] = targets_of[headers[h]] " " targets[t]; grown = 1
            }
          }
        }
      }
    } while (grown)

    for (file in files) {
      if (!(file in targets_of)) { print "  " file ": belongs to no target"; ++failures }
    }
    for (file in targets_of) {
      n = split(targets_of[file], targets, " ")
      m = split(includes[file], headers, " ")
      for (t = 1; t <= n; ++t) {
        target = targets[t]
        for (h = 1; h <= m; ++h) {
          folder = folder_of(headers[h])
          if (!(headers[h] in files) || !(folder in owners)) {
            print "  " file ": includes " headers[h] ", which belongs to no target"; ++failures
            continue
          }
          allowed = (owns[target] == folder)
          k = split(links[target], linked, " ")
          for (l = 1; l <= k && !allowed; ++l)
            allowed = (linked[l] in owns) && owns[linked[l]] == folder
          if (!allowed) {
            print "  " file " (" target "): includes " headers[h] " of" owners[folder] \
                  ", which " target " does not link"
            ++failures
          }
          used[target, folder] = 1
        }
      }
    }
    # A project target linked for none of its headers is a link too many.
    for (target in links) {
      k = split(links[target], linked, " ")
      for (l = 1; l <= k; ++l) {
        if ((linked[l] in owns) && !((target, owns[linked[l]]) in used)) {
          print "  " target ": links " linked[l] " but includes none of its headers (" \
                owns[linked[l]] "/)"
          ++failures
        }
      }
    }
    if (failures) { print failures " breaks of the layers; see cmake/layers.cmake."; exit 1 }
    print "Layers: every include is of the file'"'"'s own target or of one it links."
  }
' "$dir/layers.txt" -

# README's picture: lines "FOLDER → TARGET, TARGET  (remark)" in the first
# code block after "sits on the targets it links"; "base → the standard
# library only" names none.
awk -F'\t' '
  FNR == NR {
    if ($1 == "headers") { project[$2] = 1; if ($4 != "EXECUTABLE") library[$3] = $2 }
    if ($1 == "links") { links[$2] = ""; for (i = 3; i <= NF; ++i) links[$2] = links[$2] " " $i }
    next
  }
  /sits on the targets it links/ { wanted = 1; next }
  wanted && /^```/ { if (inside) exit; inside = 1; next }
  inside {
    line = $0
    sub(/ *\(.*$/, "", line)
    folder = line; sub(/ *→.*$/, "", folder)
    list = line; sub(/^[^→]*→ */, "", list)
    drawn[folder] = 1
    if (!(folder in library)) { print "  README: " folder " is no library folder"; ++failures; next }
    target = library[folder]
    said = ""
    n = split(list, names, /, */)
    for (i = 1; i <= n; ++i) {
      if (names[i] ~ /^(nothing|the standard library only)$/) continue
      if (!(names[i] in project)) { print "  README: " folder " → " names[i] " is no target"; ++failures; continue }
      said = said " " names[i]
    }
    k = split(links[target], linked, " ")
    for (l = 1; l <= k; ++l) {
      if ((linked[l] in project) && index(said " ", " " linked[l] " ") == 0) {
        print "  README: " folder " links " linked[l] ", which its line does not say"; ++failures
      }
    }
    m = split(said, named, " ")
    for (i = 1; i <= m; ++i) {
      if (index(links[target] " ", " " named[i] " ") == 0) {
        print "  README: " folder " does not link " named[i] ", which its line says"; ++failures
      }
    }
  }
  END {
    for (folder in library) {
      if (folder !~ /^(tests|bench)(\/|$)/ && !(folder in drawn)) {
        print "  README: the picture of the layers has no line for " folder; ++failures
      }
    }
    if (failures) { print failures " differences between README and the build."; exit 1 }
    print "Layers: README'"'"'s picture matches the links of every library."
  }
' "$dir/layers.txt" README.md
