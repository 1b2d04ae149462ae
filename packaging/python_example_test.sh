#!/usr/bin/env bash
# The Python example against the built library: it binds every function, and what it prints is what the kernel says.
# Usage: python_example_test.sh EXAMPLE LIBRARY FIGURES
# (FIGURES: the qzfigures tool, the same figure through C)
set -euo pipefail
example=$1
library=$2
figures=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(python3 "$example" "$library") || fail "the example failed: $out"
figure() { sed -n "s/^$1  *//p" <<<"$out"; }

# Total physical memory in kilobytes is what the library tells a C caller:
# MemTotal itself as long as it fits, or a container's memory limit.
total=$(sed -n 's/^Memory Ph  : *//p' <<<"$("$figures")")
[ -n "$total" ] || fail "qzfigures printed no total"
[ "$(figure 'total physical')" = "$total" ] || fail "total physical is not $total kB: $out"
# The same total from the 1.1 record, in bytes.
bytes=$(sed -n 's/^memory status .* of \([0-9]*\) bytes available$/\1/p' <<<"$out")
[ -n "$bytes" ] && [ $((bytes / 1024)) = "$total" ] || fail "the record's total is not $total kB: $out"
for name in 'load %' 'available physical' 'total page file' 'idle time' 'counter frequency'; do
    grep -Eq "^$name +[0-9]" <<<"$out" || fail "no $name in: $out"
done

# The processor's name and vendor as the first processor's block gives them.
model=$(awk -F'\t*: ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
vendor=$(awk -F'\t*: ' '/^vendor_id/ {print $2; exit}' /proc/cpuinfo)
[ -z "$model" ] || [ "$(figure processor)" = "$model" ] || fail "processor is not \"$model\": $out"
[ -z "$vendor" ] || [ "$(figure vendor)" = "$vendor" ] || fail "vendor is not \"$vendor\": $out"

# Every exported name has its argument and result types.
declared=$(grep -o '"qz[A-Za-z]*": (' "$example" | grep -o 'qz[A-Za-z]*' | sort)
exported=$(sed -n 's/^ *\(qz[A-Za-z]*\);.*/\1/p' "$(dirname "$0")/../library/exports.map" | sort)
[ "$declared" = "$exported" ] || fail "declared types differ from the exports: $declared"
echo "Python example: $(figure 'total physical') kB of memory, processor $(figure processor)"
