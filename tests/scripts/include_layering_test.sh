#!/usr/bin/env bash
# Each library includes only its own headers and those of the libraries it builds on (the order of
# src/CMakeLists.txt), although one include root serves them all; and the terminal's pieces stay
# its own: from outside it (its unit tests aside) only terminal_device.h and terminal_run.h.
# Prints every include that breaks this, and fails when there is one.
set -euo pipefail
top=$1

# A library's folder, then the folders whose headers it may include.
layers=(
    "src/common:common"
    "src/console:common console"
    "src/console/testing:common console console/testing"
    "src/console/terminal:common console console/terminal"
    "src/questions:common questions"
    "src/topten:common console topten"
    "src/presentation:common console presentation"
    "src/game:common console questions topten presentation game"
    "tools/questions:common questions tools/questions"
)

broken=0
for layer in "${layers[@]}"; do
    module=${layer%%:*}
    allowed=" ${layer#*:} "
    for file in "$top/$module"/*.cpp "$top/$module"/*.h; do
        [ -e "$file" ] || continue
        while IFS= read -r header; do
            folder=$(dirname "$header")
            if [[ "$allowed" != *" $folder "* ]]; then
                echo "${file#"$top"/} includes $header: $module does not build on $folder"
                broken=$((broken + 1))
            fi
        done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
    done
done

while IFS= read -r hit; do
    echo "${hit#"$top"/}: one of the terminal's own pieces, from outside it"
    broken=$((broken + 1))
done < <(grep -rn --include='*.cpp' --include='*.h' '^#include "console/terminal/' \
             "$top/src" "$top/tools" "$top/tests" "$top/fuzz" "$top/bench" |
         grep -v -e "^$top/src/console/terminal/" -e "^$top/tests/console/terminal/" |
         grep -v -e '/terminal_device\.h"' -e '/terminal_run\.h"' || true)

echo "$broken includes across the layers"
[ "$broken" -eq 0 ]
