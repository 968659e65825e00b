#!/usr/bin/env bash
# Writes the settings fuzzer's seeds: a typical file, one with escaped names
# and texts, and a damaged one.
set -euo pipefail
corpus=$(cd "$(dirname "$0")" && pwd)/corpus/settings
mkdir -p "$corpus"
printf '; Kolvane settings.\n\n[HKCU\\Software\\Moravest\\Kolvane]\nVolume=dword:00000050\nPlayer Name=sz:Ann\n\n[HKCU\\Software\\Moravest\\Kolvane\\Logins\\{ABC}\\5]\nPassword=sz:x%%3Dy\n' > "$corpus/typical.ini"
printf '[HKCU\\Software\\Odd Name\\%%5B%%5D]\nA%%3DB%%5CC=sz:%%00%%0D%%0A%%E9\r\nspeed=dword:3fc00000\n[HKLM\\Software]\n' > "$corpus/escaped.ini"
printf '[HKCU\\Software\nVolume=dword:3\n' > "$corpus/damaged.ini"
