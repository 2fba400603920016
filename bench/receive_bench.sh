#!/usr/bin/env bash
# Builds the receive benchmark's programs (RelWithDebInfo) from this tree and
# from the code before the batched reader, then runs bench/receive_bench.py
# as root: ArtDmx over a veth pair between two namespaces it makes, received
# in turn by olad, the old code and this code. Extra arguments go to the
# Python driver (e.g. --rounds 3 --seconds 6 --syscalls).
#   bench/receive_bench.sh [--old-commit REV] [driver arguments...]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

OLD_COMMIT=49a7832
if [ "${1:-}" = "--old-commit" ]; then
  OLD_COMMIT=$2
  shift 2
fi
JOBS=${OSTREL_JOBS:-6}
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=OFF -DOSTREL_BENCH=ON
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

NEW_BUILD="$ROOT/build/rel"
cmake -S "$ROOT" -B "$NEW_BUILD" "${cmake_args[@]}" >/dev/null
ninja -C "$NEW_BUILD" -j "$JOBS" receive_subject receive_sender

# The old code in a worktree of its own (OSTREL_OLD_TREE names an existing
# one), with this tree's receiver program
# added to it (it uses only what both trees have: the engines and sockets).
OLD_TREE="${OSTREL_OLD_TREE:-$ROOT/build/receive-old-tree}"
if [ ! -d "$OLD_TREE" ]; then
  git -C "$ROOT" worktree add --detach "$OLD_TREE" "$OLD_COMMIT" >/dev/null
fi
cp "$ROOT/bench/receive_subject.cpp" "$OLD_TREE/bench/"
if ! grep -q receive_subject "$OLD_TREE/bench/CMakeLists.txt"; then
  cat >>"$OLD_TREE/bench/CMakeLists.txt" <<'CMAKE'
add_executable(receive_subject receive_subject.cpp)
target_link_libraries(receive_subject PRIVATE ostrel_artnet ostrel_corvane ostrel_sacn ostrel_network)
set_target_properties(receive_subject PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/helpers)
CMAKE
fi
cmake -S "$OLD_TREE" -B "$OLD_TREE/build/rel" "${cmake_args[@]}" >/dev/null
ninja -C "$OLD_TREE/build/rel" -j "$JOBS" receive_subject

$SUDO python3 "$ROOT/bench/receive_bench.py" \
  --new "$NEW_BUILD/bench/helpers/receive_subject" \
  --old "$OLD_TREE/build/rel/bench/helpers/receive_subject" \
  --sender "$NEW_BUILD/bench/helpers/receive_sender" "$@"
