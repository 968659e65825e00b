#!/usr/bin/env bash
# Writes the high-score fuzzer's seeds: an empty table, a table of two
# entries, and the same table cut short.
set -euo pipefail
corpus=$(cd "$(dirname "$0")" && pwd)/corpus/highscores
mkdir -p "$corpus"
printf '\0\0\0\0' > "$corpus/empty.ts"
# "Ann" 1200 on board set 3 after 5 boards against difficulty 2, then "Bo" -1;
# the check word is 0x040306BF.
two='\3\0\0\0Ann\260\4\0\0\3\0\0\0\5\0\0\0\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17\20\2\0\0\0'
two+='\2\0\0\0Bo\377\377\377\377\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0'
printf "$two"'\277\6\3\4' > "$corpus/two.ts"
printf "$two" > "$corpus/truncated.ts"
# Names at the reader's limit (255 bytes, read whole; the check word is
# 255 + 1 + 1 + 1 = 0x102) and one past it (refused at the length).
tail='\1\0\0\0\1\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0'
{ printf '\377\0\0\0'; head -c 255 /dev/zero | tr '\0' 'A'; printf "$tail"'\2\1\0\0'; } > "$corpus/name255.ts"
{ printf '\0\1\0\0'; head -c 256 /dev/zero | tr '\0' 'A'; printf "$tail"'\3\1\0\0'; } > "$corpus/name256.ts"
# Records cut inside a field: the name, then the opponent's id.
printf '\12\0\0\0Ann' > "$corpus/cutname.ts"
printf '\3\0\0\0Ann\260\4\0\0\3\0\0\0\5\0\0\0\1\2\3\4\5\6\7\10' > "$corpus/cutguid.ts"
