#!/usr/bin/env bash
# No ELF file in the build tree has a search path (RPATH or RUNPATH) with an
# empty or relative entry: either makes a program look for its libraries in
# whatever directory it is started from. $ORIGIN and absolute entries pass.
# Usage: search_path_test.sh BUILD_DIR
set -euo pipefail
build=$1
# One readelf over every file: it heads each ELF file (and each member of an
# archive) with "File: NAME" when given more than one name, which /dev/null
# (refused, and listed first in every batch) makes sure of; files that are
# not ELF it refuses on stderr, and so it always exits 1 (xargs: 123).
find "$build" -type f -size +1k -print0 |
    { xargs -0 readelf -d /dev/null 2>/dev/null || [ $? -eq 123 ]; } | awk '
    /^File: / { file = substr($0, 7); checked++; next }
    /\((RUNPATH|RPATH)\)/ {
        path = $0
        sub(/^.*\[/, "", path)
        sub(/\]$/, "", path)
        # A trailing ":" ends the list; an empty entry anywhere before it stays.
        n = split(path ":", entries, ":")
        for (i = 1; i < n; i++) {
            entry = entries[i]
            if (entry !~ /^\// && entry != "$ORIGIN" && entry !~ /^\$ORIGIN\//) {
                printf "FAIL: %s: search path \047%s\047 has the entry \047%s\047\n", file, path, entry > "/dev/stderr"
                bad++
            }
        }
    }
    END {
        if (checked == 0) { print "FAIL: no ELF file under the build tree" > "/dev/stderr"; exit 1 }
        printf "%d ELF files, %d with an empty or relative search path entry\n", checked, bad
        exit bad > 0
    }'
