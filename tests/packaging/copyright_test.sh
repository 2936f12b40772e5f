#!/usr/bin/env bash
# debian/copyright says the truth about every file of the source tree: each file that names its
# licence (an SPDX-License-Identifier line) falls, by the last Files paragraph that matches it,
# under that licence; every Files pattern matches a file; every licence named in a Files
# paragraph has its text in a stand-alone License paragraph; and LICENSE names each licence
# other than the tree's own.
# Arguments: build folder, source folder.
set -uo pipefail
src=$(cd "$2" && pwd)
copyright="$src/debian/copyright"
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }

# The tree's files, as git sees them, or without what a build leaves.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(cd "$src" && git ls-files --cached --others --exclude-standard)
else
  mapfile -t files < <(cd "$src" && find . \( -name .git -o -name 'build*' -o -name 'obj-*' \
    -o -path ./debian/kstx -o -path ./debian/tmp -o -path ./debian/.debhelper \) -prune -o \
    -type f -print | sed 's|^\./||')
fi

# The Files paragraphs in order: "PATTERN<tab>LICENCE" for each pattern; and the stand-alone
# License paragraphs' names.
mapfile -t stanzas < <(awk '
  /^Files:/ { n = split(substr($0, 7), p, " "); next }
  /^License:/ && n { for (i = 1; i <= n; i++) print p[i] "\t" $2; n = 0; next }
  /^$/ { n = 0 }' "$copyright")
texts=$(awk '/^$/ { files = 0 } /^Files:/ { files = 1 }
             /^License:/ && !files { print $2 }' "$copyright")
[ ${#stanzas[@]} -gt 0 ] || say_fail "debian/copyright has no Files paragraph"

licence_of() {  # the licence debian/copyright gives FILE: the last matching paragraph's
  local found="" entry
  for entry in "${stanzas[@]}"; do
    # shellcheck disable=SC2053  # the pattern is a glob; in it * matches / too, as in Files
    [[ $1 == ${entry%%$'\t'*} ]] && found=${entry#*$'\t'}
  done
  echo "$found"
}

for entry in "${stanzas[@]}"; do
  pattern=${entry%%$'\t'*}
  licence=${entry#*$'\t'}
  matched=0
  for f in "${files[@]}"; do
    # shellcheck disable=SC2053
    [[ $f == $pattern ]] && { matched=1; break; }
  done
  [ $matched -eq 1 ] || say_fail "the Files pattern $pattern of debian/copyright matches no file"
  grep -qxF -- "$licence" <<<"$texts" ||
    say_fail "debian/copyright names the licence $licence without its text"
done

for f in "${files[@]}"; do
  [ -f "$src/$f" ] || continue
  spdx=$(head -c 4096 "$src/$f" | grep -aoE 'SPDX-License-Identifier: *[A-Za-z0-9.+-]+' |
    head -1 | sed 's/.*: *//')
  [ -n "$spdx" ] || continue
  case "$spdx" in  # SPDX names as Debian's copyright format spells them
    MIT) want=Expat ;;
    GPL-2.0 | GPL-2.0-only) want=GPL-2 ;;
    GPL-2.0+ | GPL-2.0-or-later) want=GPL-2+ ;;
    *) want=$spdx ;;
  esac
  got=$(licence_of "$f")
  [ "$got" = "$want" ] ||
    say_fail "$f is under $spdx, but debian/copyright gives it ${got:-no licence}"
  [ "$want" = Expat ] || grep -qF -- "$f" "$src/LICENSE" ||
    say_fail "LICENSE does not say that $f is under $spdx"
done
exit $fail
