# Helpers of the project's scripts, sourced after `set -euo pipefail` with
# `name` set to the word their messages start with.

# The seconds a run that may hang (under an emulator, wine or the loader) may
# take: far more than it needs, so that only a hung one meets the bound,
# which then fails its step rather than waiting for CI's limit.
limit=${VELKAN_CROSS_LIMIT:-600}

# Fails the step or the script, after the script's `on_fail` if it has one.
# The message goes to the stderr the step started with (descriptor 9), also
# when it fails inside a command whose output is sent elsewhere.
exec 9>&2
fail() {
  echo "$name: FAIL: $*" >&9
  if declare -F on_fail >/dev/null; then on_fail; fi
  exit 1
}

# The time since START, an $EPOCHREALTIME, as "12.3 s".
since() {
  awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f s", to - from }'
}

# Fails saying that WHAT hung if STATUS is that of `timeout` stopping it.
hung() {
  if [ "$1" -eq 124 ] || [ "$1" -eq 137 ]; then
    fail "$2 hung: stopped after $limit s"
  fi
}

# Runs COMMAND... bounded by the limit, and fails naming WHAT if it hung;
# otherwise gives COMMAND's status.
bounded() {
  local what=$1 status=0
  shift
  timeout -k 10 "$limit" "$@" || status=$?
  hung "$status" "$what"
  return "$status"
}

# Adds TEXT to the current step's line.
note() {
  echo "$*" >>"$step_note"
}

# Runs each step, "NAME [COMMAND...]" (COMMAND is NAME when absent), in a
# subshell, its output to target/logs/NAME-OF-THE-SCRIPT/NAME.log (also to
# the terminal with VELKAN_VERBOSE=1), and prints one line for it: its name,
# result, time and note. The first failed step shows its log's end and stops
# the run; a table of the steps closes it.
run_steps() {
  local logs=$PWD/target/logs/$name line step command start status log total=$EPOCHREALTIME
  local names=() results=() times=() passed=0 failed=0
  mkdir -p "$logs"
  for line; do
    step=${line%% *}
    command=${line#"$step"}
    command=${command#"${command%%[! ]*}"}
    [ -n "$command" ] || command=$step
    log=$logs/$step.log
    step_note=$logs/$step.note
    rm -f "$step_note"
    start=$EPOCHREALTIME
    set +e
    if [ -n "${VELKAN_VERBOSE:-}" ]; then
      (exec 9>&2; set -e; eval "$command") </dev/null 2>&1 | tee "$log"
      status=${PIPESTATUS[0]}
    else
      (exec 9>&2; set -e; eval "$command") </dev/null >"$log" 2>&1
      status=$?
    fi
    set -e
    names+=("$step")
    times+=("$(since "$start")")
    if [ "$status" -eq 0 ]; then
      results+=(ok)
      passed=$((passed + 1))
    else
      results+=(FAILED)
      failed=$((failed + 1))
    fi
    printf '%s: %-24s %-6s %9s  %s\n' "$name" "$step" "${results[-1]}" "${times[-1]}" \
      "$(paste -sd ' ' "$step_note" 2>/dev/null || true)"
    if [ "$status" -ne 0 ]; then
      echo "---- the end of $log:"
      tail -n 60 "$log" | sed 's/^/  | /'
      break
    fi
  done
  local skipped=$(($# - passed - failed)) i
  echo "$name: steps"
  for i in "${!names[@]}"; do printf '  %-24s %-6s %9s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}"; done
  [ "$skipped" -eq 0 ] || printf '  %-24s %s\n' "($skipped more)" "not run"
  printf '  %-24s %-6s %9s\n' total "" "$(since "$total")"
  if [ "$skipped" -eq 0 ]; then
    echo "$name: $passed passed, $failed failed"
  else
    echo "$name: $passed passed, $failed failed, $skipped skipped"
  fi
  [ "$failed" -eq 0 ]
}

# GoogleTest from Debian's sources, built once into DIR/install with the
# CMake FLAGS... (a toolchain file, a C++ library), for a build that cannot
# use Debian's own.
gtest() {
  local dir=$1
  shift
  [ -f "$dir/install/lib/cmake/GTest/GTestConfig.cmake" ] && return
  rm -rf "$dir/build"
  cmake -S /usr/src/googletest -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$dir/install" -DCMAKE_INSTALL_LIBDIR=lib "$@" >"$dir.log" 2>&1 &&
    ninja -C "$dir/build" install >>"$dir.log" 2>&1 || { tail -n 40 "$dir.log"; fail "GoogleTest in $dir"; }
}

# Wine, set for tests: no debugging output, no dialog offering Mono or Gecko,
# no display, and one prefix for every script under target/wine.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
wine_env() {
  export WINEPREFIX=$PWD/target/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
}

# The wine prefix, made once; a prefix left half made by an interrupted run
# is made again. A failed attempt is tried once more, a hung one is not.
wine_prefix() {
  wine_env
  [ -f "$WINEPREFIX/.made" ] && return
  local attempt status
  for attempt in 1 2; do
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    status=0
    bounded "wineboot -i" "$wine" wineboot -i </dev/null >"$WINEPREFIX.log" 2>&1 &&
      bounded "the wine server after wineboot -i" "$wineserver" -w || status=$?
    if [ "$status" -eq 0 ]; then
      touch "$WINEPREFIX/.made"
      return
    fi
    echo "$name: wineboot failed (attempt $attempt):" >&2
    tail -n 20 "$WINEPREFIX.log" >&2
    "$wineserver" -k 2>/dev/null || true
  done
  fail "no wine prefix"
}
