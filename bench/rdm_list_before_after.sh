#!/usr/bin/env bash
# The RDM device list and the node list, before and after they laid out their
# rows once per turn of the event loop, looked their responder rows up by UID
# and placed only the cell widgets in view: builds bench_RDMList and
# bench_ModularList from this checkout and from commit 49a7832 (in a worktree
# of its own beside this one, given this checkout's benchmark sources, which
# use only what both have), each in its own RelWithDebInfo folder, runs both
# in a network namespace of their own and prints the times side by side.
#
#   bench/rdm_list_before_after.sh [benchmark filter]
#
# OLD_TREE overrides where the old worktree lives; OSTREL_JOBS caps the build.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

BASE=49a7832
OLD_TREE="${OLD_TREE:-$(dirname "$ROOT")/rdm-list-old}"
FILTER="${1:-.}"
BENCHES=(bench_RDMList bench_ModularList)

if [ ! -d "$OLD_TREE" ]; then
  git -C "$ROOT" worktree add --detach "$OLD_TREE" "$BASE"
fi
for b in "${BENCHES[@]}"; do
  cp "$ROOT/bench/$b.cpp" "$OLD_TREE/bench/$b.cpp"
done

flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=OFF -DOSTREL_BENCH=ON)
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
for tree in "$OLD_TREE" "$ROOT"; do
  [ -f "$tree/build/rel/CMakeCache.txt" ] || cmake -S "$tree" -B "$tree/build/rel" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$tree/build/rel" -j "$JOBS" --target "${BENCHES[@]}" >/dev/null
done

OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
for b in "${BENCHES[@]}"; do
  for side in old new; do
    tree="$ROOT"
    [ "$side" = old ] && tree="$OLD_TREE"
    $SUDO "$ROOT/scripts/netns-isolated" "$tree/build/rel/bench/$b" --benchmark_filter="$FILTER" \
      --benchmark_out="$OUT/$b.$side.json" --benchmark_out_format=json >/dev/null 2>&1 || true
  done
done

python3 - "$OUT" "${BENCHES[@]}" <<'EOF'
import json, sys
out, benches = sys.argv[1], sys.argv[2:]
def runs(path):
    try:
        with open(path) as f:
            return {r['name']: r for r in json.load(f).get('benchmarks', [])}
    except (OSError, ValueError):
        return {}
print(f"{'benchmark':58} {'before (49a7832)':>20} {'after':>20}   GUI-thread CPU time per run")
for b in benches:
    old, new = runs(f"{out}/{b}.old.json"), runs(f"{out}/{b}.new.json")
    for name in list(dict.fromkeys(list(new) + list(old))):
        def cell(r):
            if name not in r:
                return 'n/a'
            if r[name].get('error_occurred'):
                return 'error'
            return f"{float(r[name]['cpu_time']):.1f} {r[name]['time_unit']}"
        print(f"{name:58} {cell(old):>20} {cell(new):>20}")
EOF
