#!/usr/bin/env bash
# Writes the archive fuzzer's seeds with the archive packer:
#   fuzz/archive_seeds.sh <path of the built kvpack>
# two small valid archives and a damaged one (a member reaching past the end).
set -euo pipefail
kvpack=$1
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus/archive
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus" "$work/one/test" "$work/two/sub" "$work/two/z"

printf 'class TestHello\ntype Hello\nwidth 10\n' > "$work/one/test/hello.ent"
"$kvpack" pack "$corpus/one.zqa" "$work/one" >/dev/null

printf 'class A\n' > "$work/two/a.ent"
printf 'TBS\001\002\003' > "$work/two/sub/b.TBS"
: > "$work/two/z/empty"
"$kvpack" pack "$corpus/two.zqa" "$work/two" >/dev/null

# The first entry ("a.ent", name length at 15) has its size at 15 + 4 + 5 + 4.
cp "$corpus/two.zqa" "$corpus/damaged.zqa"
printf '\377\377\000\000' | dd of="$corpus/damaged.zqa" bs=1 seek=28 conv=notrunc status=none
