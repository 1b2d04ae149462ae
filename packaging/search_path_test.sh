#!/usr/bin/env bash
# No ELF file in the build tree has a search path (RPATH or RUNPATH) with an
# empty or relative entry: either makes a program look for its libraries in
# whatever directory it is started from. $ORIGIN and absolute entries pass.
# Usage: search_path_test.sh BUILD_DIR
set -euo pipefail
build=$1
checked=0 bad=0
while IFS= read -r -d '' file; do
    [ "$(head -c4 "$file" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
    checked=$((checked + 1))
    path=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
    [ -n "$path" ] || continue
    IFS=: read -r -a entries <<<"$path:"
    # A trailing ':' ends the list; an empty entry anywhere before it stays.
    for entry in "${entries[@]}"; do
        case $entry in
        /* | '$ORIGIN' | '$ORIGIN/'*) ;;
        *) echo "FAIL: $file: search path '$path' has the entry '$entry'" >&2; bad=$((bad + 1)) ;;
        esac
    done
done < <(find "$build" -type f -size +1k -print0)
[ "$checked" -gt 0 ] || { echo "FAIL: no ELF file under $build" >&2; exit 1; }
echo "$checked ELF files, $bad with an empty or relative search path entry"
[ "$bad" -eq 0 ]
