#!/usr/bin/env bash
# Assembles the generated resource assembly with the GNU assemblers for x86-64, aarch64 and 32-bit
# ARM, and checks in each object that the data section is there and that every resource's start
# and end symbols lie exactly its file's size apart.
#
# Usage: cross_assemble.sh EMBEDDED_S RESOURCE_LIST
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 EMBEDDED_S RESOURCE_LIST" >&2
  exit 2
fi
asm=$1 list=$2
list_dir=$(dirname "$list")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Expected sizes, in the order of the list (the generator numbers the symbols the same way).
sizes=()
while read -r type name path; do
  case "$type" in ''|'#'*) continue ;; esac
  sizes+=("$(stat -c %s "$list_dir/$path")")
done <"$list"
[ ${#sizes[@]} -gt 0 ] || fail "no resources in $list"

for target in x86_64-linux-gnu:X86-64 aarch64-linux-gnu:AArch64 arm-linux-gnueabihf:ARM; do
  triplet=${target%%:*} machine=${target#*:}
  for tool in as readelf nm; do
    command -v "$triplet-$tool" >/dev/null || fail "$triplet-$tool is not installed (tools/install-deps.sh installs it)"
  done
  object="$work/$triplet.o"
  "$triplet-as" -o "$object" "$asm" || fail "$triplet-as rejects $asm"
  "$triplet-readelf" -h "$object" | grep -Eq "Machine: .*\b$machine\$" || fail "$triplet: not an $machine object"
  "$triplet-readelf" -SW "$object" | grep -Eq '\.rodata\.tulv_resources +PROGBITS .* A ' \
    || fail "$triplet: no read-only PROGBITS section .rodata.tulv_resources"
  "$triplet-readelf" -SW "$object" | grep -Eq '\.note\.GNU-stack +PROGBITS' \
    || fail "$triplet: no .note.GNU-stack section, the stack would become executable"

  declare -A address=()
  while read -r value _ symbol; do
    address[$symbol]=$((16#$value))
  done < <("$triplet-nm" "$object" | grep ' tulv_resource_')
  [ ${#address[@]} -eq $((2 * ${#sizes[@]})) ] \
    || fail "$triplet: ${#address[@]} resource symbols for ${#sizes[@]} resources"
  for i in "${!sizes[@]}"; do
    start=${address[tulv_resource_$i]:-} end=${address[tulv_resource_${i}_end]:-}
    [ -n "$start" ] && [ -n "$end" ] || fail "$triplet: symbols of resource $i missing"
    [ $((end - start)) -eq "${sizes[$i]}" ] \
      || fail "$triplet: resource $i holds $((end - start)) bytes, its file ${sizes[$i]}"
    [ $((start % 16)) -eq 0 ] || fail "$triplet: resource $i is not 16-byte aligned"
  done
  unset address
  echo "$triplet: ${#sizes[@]} resources assembled"
done
