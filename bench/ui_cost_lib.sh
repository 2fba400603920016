# Shared by bench/idle_cost and bench/monitor_cost: runs one build of the
# program under Xvfb inside a network namespace of its own, with a peer
# namespace beside it, and measures it with bench/loop_probe (LD_PRELOAD):
# CPU of the whole process and the GUI thread's longest loop pass over a
# window after a warm-up. Needs root (namespaces). Nothing leaves the two
# namespaces made here.
#
# Settings (environment): OSTREL_BENCH_WARMUP_S (15), OSTREL_BENCH_WINDOW_S
# (60), OSTREL_PROBE (the probe library; default: build/rel/bench/helpers).

BENCH_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$BENCH_DIR/.." && pwd)"
WARMUP="${OSTREL_BENCH_WARMUP_S:-15}"
WINDOW="${OSTREL_BENCH_WINDOW_S:-60}"
PROBE="${OSTREL_PROBE:-$ROOT/build/rel/bench/helpers/libloop_probe.so}"

[ "$(id -u)" -eq 0 ] || { echo "$(basename "$0"): needs root (network namespaces)" >&2; exit 1; }
[ -f "$PROBE" ] || { echo "$(basename "$0"): no probe at $PROBE (build target loop_probe)" >&2; exit 1; }

# Both start-up markers, so no dialog waits for a click.
MARKERS="$(mktemp -d /tmp/ostrel-cost-XXXXXX)"
echo "the dedoid ting bruv" > "$MARKERS/EULA.cv2"
: > "$MARKERS/2.1.0.2.cv2"

NS_DUT=""
NS_PEER=""
netns_down() {
  set +e
  for ns in "$NS_DUT" "$NS_PEER"; do
    [ -n "$ns" ] || continue
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null
  done
  sleep 0.3
  for ns in "$NS_DUT" "$NS_PEER"; do
    [ -n "$ns" ] || continue
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns del "$ns" 2>/dev/null
  done
  NS_DUT=""
  NS_PEER=""
  set -e
}
cost_cleanup() {
  netns_down
  rm -rf "$MARKERS"
}
trap cost_cleanup EXIT
trap 'exit 130' INT TERM

# The program's namespace (10.77.0.1/24) and the peer's (10.77.0.2/24).
netns_up() {
  NS_DUT="ostrel-cost-$$-$RANDOM"
  NS_PEER="$NS_DUT-peer"
  ip netns add "$NS_DUT"
  ip netns add "$NS_PEER"
  ip -n "$NS_DUT" link add dut0 type veth peer name peer0 netns "$NS_PEER"
  ip -n "$NS_DUT" addr add 10.77.0.1/24 brd + dev dut0
  ip -n "$NS_PEER" addr add 10.77.0.2/24 brd + dev peer0
  for ns in "$NS_DUT" "$NS_PEER"; do ip -n "$ns" link set lo up; done
  ip -n "$NS_DUT" link set dut0 up
  ip -n "$NS_PEER" link set peer0 up
  ip -n "$NS_DUT" route add 224.0.0.0/4 dev dut0
  ip -n "$NS_PEER" route add 224.0.0.0/4 dev peer0
}

# run_program PROGRAM RESULT_FILE SHOT_FILE [VAR=VALUE...]
# Starts the program (with the words of OSTREL_COST_ARGS as arguments) and
# the probe; the probe ends it after the window and
# writes its figures; SHOT_FILE gets a screenshot of the display taken at
# the end of the window (empty: none).
run_program() {
  local program="$1" result="$2" shot="$3"; shift 3
  rm -f "$result"
  local inner='
    runtime="$(mktemp -d)"; chmod 700 "$runtime"; export XDG_RUNTIME_DIR="$runtime"
    LD_PRELOAD="$OSTREL_COST_PRELOAD" "$@" $OSTREL_COST_ARGS >/dev/null 2>&1 &
    pid=$!
    if [ -n "$OSTREL_COST_SHOT" ]; then
      # The probe writes its figures at the end of the window; the shot is
      # taken then, while the program is still up (it waits for the shot).
      while kill -0 "$pid" 2>/dev/null && [ ! -e "$OSTREL_PROBE_OUT.shot-now" ]; do sleep 0.05; done
      import -window root "$OSTREL_COST_SHOT" 2>/dev/null
      : > "$OSTREL_PROBE_OUT.shot-done"
    fi
    wait "$pid"
    rm -rf "$runtime"'
  timeout $((WARMUP + WINDOW + 120)) ip netns exec "$NS_DUT" env TMPDIR="$MARKERS" \
    QT_QPA_PLATFORM=xcb OSTREL_COST_PRELOAD="$PROBE" OSTREL_PROBE_OUT="$result" \
    OSTREL_PROBE_WARMUP_S="$WARMUP" OSTREL_PROBE_WINDOW_S="$WINDOW" \
    OSTREL_PROBE_SHOT_SYNC="${shot:+1}" OSTREL_COST_SHOT="$shot" OSTREL_COST_ARGS="${OSTREL_COST_ARGS:-}" "$@" \
    xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$inner" inner "$program" || true
  [ -s "$result" ] || echo "wall_s=0 cpu_pct=nan longest_stall_ms=nan (no result)" > "$result"
}

# field NAME FILE: one figure of a probe result.
field() {
  tr ' ' '\n' < "$2" | sed -n "s/^$1=//p"
}

# side_by_side LABEL FLOOR_RESULT OLD_RESULT NEW_RESULT
side_by_side() {
  local label="$1" floor="$2" old="$3" new="$4"
  printf '%-34s %12s %12s %12s\n' "$label" "timers-only" "old" "new"
  for f in cpu_pct longest_stall_ms stalls_over_5ms stalls_over_1ms gui_busy_pct loop_passes; do
    printf '  %-32s %12s %12s %12s\n' "$f" "$(field "$f" "$floor")" "$(field "$f" "$old")" "$(field "$f" "$new")"
  done
}

# The timers-only program (bench/timer_floor) beside the probe.
FLOOR="$(dirname "$PROBE")/timer_floor"
[ -x "$FLOOR" ] || { echo "$(basename "$0"): no $FLOOR (build target timer_floor)" >&2; exit 1; }
# The periods (ms) of the timers that run in the program with its main
# window shown and nothing to do: the Art-Net engine's send queue (16), its
# acknowledgement and responder time-outs (100, 100), the RDM queue's tick
# (100), the script timer (66), the RDM list's identify blink (150), the
# status tick (250), the node poll and the Art-Net table-of-devices request
# (1000, 1000), the list refresh (1500), the interface refresh and the
# Art-Net poll (4000, 4000) and the RDM poll (8000).
IDLE_PERIODS="16 100 100 100 66 150 250 1000 1000 1500 4000 4000 8000"
