#!/usr/bin/env bash
# scripts/windows-deps --export/--import against a cache of fake library folders: a bundle brings in
# exactly the folders this checkout's keys name, and a damaged or foreign file changes nothing.
set -euo pipefail
deps="$1/scripts/windows-deps"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check <what> <command...>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
in_cache() { TAVELO_WINDOWS_DEPS_CACHE="$work/$1" "${@:2}"; }
# The cache's folders and files with their sizes and times (its lock file comes and goes with any call).
snapshot() { (cd "$work/$1" && find . -mindepth 1 -path ./.lock -prune -o -print | sort | xargs -r stat -c '%n %s %Y'); }

mapfile -t names < <("$deps" --names)
[ ${#names[@]} -eq 8 ] || { echo "FAILED: --names printed ${#names[@]} folders"; exit 1; }

# A built library as the cache holds it: files, a relative link, its .complete.
fake_library() {  # fake_library <cache> <folder>
  mkdir -p "$work/$1/$2/lib"
  echo "$2" > "$work/$1/$2/lib/library.dll.a"
  ln -s library.dll.a "$work/$1/$2/lib/library.a"
  echo built > "$work/$1/$2/.complete"
}

# Export from a cache holding every library, import into an empty one: the same folders, and the
# set is complete.
for n in "${names[@]}"; do fake_library built "$n"; done
fake_library built "qt6-base-6.4.2+dfsg-000000000000"   # another recipe's build, never exported
in_cache built "$deps" --export "$work/all.tar.xz" 2>/dev/null
check "export holds the eight folders of this checkout only" \
  test "$(tar -tJf "$work/all.tar.xz" | cut -d/ -f1 | sort -u | wc -l)" -eq 8
mkdir -p "$work/fresh"
in_cache fresh "$deps" --import "$work/all.tar.xz" 2>/dev/null
check "import of a matching bundle brings every folder" \
  diff -r -x 'set-*' -x .lock -x 'qt6-base-6.4.2+dfsg-000000000000' "$work/built" "$work/fresh"
check "an imported set is complete" test -n "$(in_cache fresh "$deps" --print)"

# A bundle of folders with other keys (another compiler or recipe): ignored, nothing built or moved.
mkdir -p "$work/other/src"
fake_library other/src "qt6-base-6.4.2+dfsg-000000000000"
fake_library other/src "sqlite3-3.40.1-111111111111"
tar -C "$work/other/src" -cJf "$work/foreign-keys.tar.xz" qt6-base-6.4.2+dfsg-000000000000 sqlite3-3.40.1-111111111111
mkdir -p "$work/partial"
fake_library partial "${names[0]}"
before=$(snapshot partial)
check "a bundle whose keys do not match is ignored" in_cache partial "$deps" --import "$work/foreign-keys.tar.xz"
check "... and leaves the cache as it was" test "$before" = "$(snapshot partial)"

# Damaged or foreign files: refused with a clear line, the cache unchanged.
head -c $(( $(stat -c %s "$work/all.tar.xz") / 2 )) "$work/all.tar.xz" > "$work/truncated.tar.xz"
cp "$work/all.tar.xz" "$work/flipped.tar.xz"
printf '\xff\xff\xff\xff' | dd of="$work/flipped.tar.xz" bs=1 seek=200 conv=notrunc status=none
echo "not a bundle" > "$work/text.tar.xz"
mkdir -p "$work/evil/${names[1]}/lib"
echo built > "$work/evil/${names[1]}/.complete"
ln -s ../../../../etc/passwd "$work/evil/${names[1]}/lib/library.a"
tar -C "$work/evil" -cJf "$work/escaping-link.tar.xz" "${names[1]}"
echo loose > "$work/evil/loose-file"
tar -C "$work/evil" -cJf "$work/loose-file.tar.xz" loose-file "${names[1]}/.complete"
for bad in truncated flipped text escaping-link loose-file missing; do
  if in_cache partial "$deps" --import "$work/$bad.tar.xz" 2>"$work/$bad.err"; then
    check "$bad bundle is refused" false
  else
    check "$bad bundle is refused with a clear line" grep -q "refused, the cache is unchanged" "$work/$bad.err"
  fi
  check "... and the cache is unchanged after the $bad bundle" test "$before" = "$(snapshot partial)"
done

[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "all checks passed"
