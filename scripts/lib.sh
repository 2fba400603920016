# Shared by the scripts in this folder: where things are and how to build.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# OSTREL_JOBS caps the build and test jobs (e.g. when others build too).
JOBS="${OSTREL_JOBS:-$(nproc 2>/dev/null || echo 4)}"

if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
else
  SUDO=""
fi

# configure <build dir> <cmake args...>   (Ninja for a new build folder)
configure() {
  local dir="$1"; shift
  local gen=()
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    gen=(-G Ninja)
  fi
  cmake -S "$ROOT" -B "$dir" "${gen[@]}" "$@"
}

# build <build dir> [targets...]   (everything when no target is named)
build() {
  local dir="$1"; shift
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$JOBS" --target "$@"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
}

# configure_and_build <build dir> <cmake args...>
configure_and_build() {
  configure "$@"
  build "$1"
}
