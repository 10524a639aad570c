#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tools/spdx-check on a small tree: it finds the files without the licence line, --fix adds
# it in each language's comment (after a #! line, keeping the mode), and leaves data alone.
set -uo pipefail
CHECK=$(cd "$(dirname "$0")/../.." && pwd)/tools/spdx-check
TREE=$(mktemp -d)
trap 'rm -rf "$TREE"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
mkdir -p "$TREE/src" "$TREE/tools" "$TREE/doc" "$TREE/data" "$TREE/tests/data"
printf '// A unit.\nint x;\n' >"$TREE/src/a.cpp"
printf '// SPDX-License-Identifier: GPL-2.0-or-later\n// Has it.\n' >"$TREE/src/b.h"
printf '#!/usr/bin/env bash\necho hi\n' >"$TREE/tools/run"
chmod 755 "$TREE/tools/run"
printf '.TH X 8\n' >"$TREE/doc/x.8"
printf 'org 0x7c00\n' >"$TREE/src/boot.asm"
printf 'topic\n' >"$TREE/data/VORN.HLP"
printf '0000\n' >"$TREE/tests/data/d.hex"

out=$("$CHECK" "$TREE" 2>&1) && fail "the check passed with files lacking the line"
for f in src/a.cpp tools/run doc/x.8 src/boot.asm; do
  grep -q "^$f: " <<<"$out" || fail "the check does not name $f: $out"
done
grep -qE "src/b.h|VORN.HLP|d.hex" <<<"$out" && fail "the check names a file it should not: $out"

"$CHECK" --fix "$TREE" >/dev/null || fail "--fix failed"
[ "$(head -1 "$TREE/src/a.cpp")" = "// SPDX-License-Identifier: GPL-2.0-or-later" ] || fail "a.cpp"
[ "$(sed -n 2p "$TREE/src/a.cpp")" = "// A unit." ] || fail "a.cpp lost its first line"
[ "$(head -1 "$TREE/tools/run")" = "#!/usr/bin/env bash" ] || fail "the #! line is no longer first"
[ "$(sed -n 2p "$TREE/tools/run")" = "# SPDX-License-Identifier: GPL-2.0-or-later" ] || fail "run"
[ -x "$TREE/tools/run" ] || fail "--fix dropped the execute bit"
[ "$(head -1 "$TREE/doc/x.8")" = '.\" SPDX-License-Identifier: GPL-2.0-or-later' ] || fail "x.8"
[ "$(head -1 "$TREE/src/boot.asm")" = "; SPDX-License-Identifier: GPL-2.0-or-later" ] || fail "asm"
[ "$(cat "$TREE/data/VORN.HLP")" = topic ] || fail "the help file was changed"
[ "$(grep -c SPDX "$TREE/src/b.h")" = 1 ] || fail "b.h got a second line"
"$CHECK" "$TREE" >/dev/null || fail "the check fails after --fix"
echo "ok"
