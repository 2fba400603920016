# Shared by the scripts in this folder: where things are and how to build.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 4)"

if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
else
  SUDO=""
fi

# configure_and_build <build dir> <cmake args...>
configure_and_build() {
  local dir="$1"; shift
  local gen=()
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    gen=(-G Ninja)
  fi
  cmake -S "$ROOT" -B "$dir" "${gen[@]}" "$@"
  cmake --build "$dir" -j "$JOBS"
}
