#!/usr/bin/env bash
# Runs the kelcli tour of README.md as a reader would, from a directory laid out like a
# checkout (build/bin/kelcli, scripts/): every command line of its sh blocks that calls
# kelcli (or scripts/quicklook, when GDAL's Python bindings are there) must succeed.
#
# usage: readme_tour.sh KELCLI WORK_DIR SOURCE_DIR
set -euo pipefail
kelcli=$1 work=$2 source=$3
rm -rf "$work"
mkdir -p "$work/build/bin"
ln -s "$kelcli" "$work/build/bin/kelcli"
ln -s "$source/scripts" "$work/scripts"
cd "$work"

script=tour.sh
{
  echo 'set -euxo pipefail'
  awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0; next } inside' "$source/README.md" |
    grep -E '^(k=|\$k |build/bin/kelcli |echo .*\| *\$k |printf .*> |scripts/quicklook )' |
    if /usr/bin/python3 -c 'import osgeo' 2> /dev/null; then cat; else grep -v '^scripts/'; fi
} > "$script"
[ "$(grep -c '^\$k\|kelcli' "$script")" -gt 20 ] || { echo "the tour was not found in README.md"; exit 1; }
bash "$script" > tour.out
echo "the README tour ran: $(($(wc -l < "$script") - 1)) commands"
cd / && rm -rf "$work"
