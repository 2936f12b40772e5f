# Sourced by the package tests: source_copy SRC DEST copies the source tree as git sees it
# (tracked and new files, nothing ignored) into the folder DEST, so that the build folders and
# anything else ignored stay out.
source_copy() {
  mkdir -p "$2"
  if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$1" && git ls-files -z --cached --others --exclude-standard |
       tar --null --ignore-failed-read -T - -cf -) | tar -C "$2" -xf -
  else
    tar -C "$1" --exclude='./build*' --exclude=./play --exclude=./.git -cf - . | tar -C "$2" -xf -
  fi
}
