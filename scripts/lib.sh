# Helpers of the project's scripts, sourced after `set -euo pipefail` with
# `script_name` set to the word their messages start with.

# The seconds a run that may hang (under an emulator, wine or the loader) may
# take: far more than it needs, so that only a hung one meets the bound,
# which then fails its step rather than waiting for CI's limit.
limit=${VELKAN_CROSS_LIMIT:-600}

# Fails the step or the script, after the script's `on_fail` if it has one.
# The message goes to the stderr the step started with (descriptor 9), also
# when it fails inside a command whose output is sent elsewhere.
exec 9>&2
fail() {
  echo "$script_name: FAIL: $*" >&9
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
# the run; a table of the steps closes it. The steps see this function's
# variables, hence their prefix.
run_steps() {
  local rs_logs=$PWD/target/logs/$script_name rs_line rs_step rs_command rs_start rs_status rs_log rs_total=$EPOCHREALTIME
  local rs_names=() rs_results=() rs_times=() rs_passed=0 rs_failed=0
  mkdir -p "$rs_logs"
  for rs_line; do
    rs_step=${rs_line%% *}
    rs_command=${rs_line#"$rs_step"}
    rs_command=${rs_command#"${rs_command%%[! ]*}"}
    [ -n "$rs_command" ] || rs_command=$rs_step
    rs_log=$rs_logs/$rs_step.log
    step_note=$rs_logs/$rs_step.note
    rm -f "$step_note"
    rs_start=$EPOCHREALTIME
    set +e
    if [ -n "${VELKAN_VERBOSE:-}" ]; then
      (exec 9>&2; set -e; eval "$rs_command") </dev/null 2>&1 | tee "$rs_log"
      rs_status=${PIPESTATUS[0]}
    else
      (exec 9>&2; set -e; eval "$rs_command") </dev/null >"$rs_log" 2>&1
      rs_status=$?
    fi
    set -e
    rs_names+=("$rs_step")
    rs_times+=("$(since "$rs_start")")
    if [ "$rs_status" -eq 0 ]; then
      rs_results+=(ok)
      rs_passed=$((rs_passed + 1))
    else
      rs_results+=(FAILED)
      rs_failed=$((rs_failed + 1))
    fi
    printf '%s: %-24s %-6s %9s  %s\n' "$script_name" "$rs_step" "${rs_results[-1]}" "${rs_times[-1]}" \
      "$(paste -sd ' ' "$step_note" 2>/dev/null || true)"
    if [ "$rs_status" -ne 0 ]; then
      echo "---- the end of $rs_log:"
      tail -n 60 "$rs_log" | sed 's/^/  | /'
      break
    fi
  done
  local rs_skipped=$(($# - rs_passed - rs_failed)) rs_i
  echo "$script_name: steps"
  for rs_i in "${!rs_names[@]}"; do printf '  %-24s %-6s %9s\n' "${rs_names[$rs_i]}" "${rs_results[$rs_i]}" "${rs_times[$rs_i]}"; done
  [ "$rs_skipped" -eq 0 ] || printf '  %-24s %s\n' "($rs_skipped more)" "not run"
  printf '  %-24s %-6s %9s\n' total "" "$(since "$rs_total")"
  if [ "$rs_skipped" -eq 0 ]; then
    echo "$script_name: $rs_passed passed, $rs_failed failed"
  else
    echo "$script_name: $rs_passed passed, $rs_failed failed, $rs_skipped skipped"
  fi
  [ "$rs_failed" -eq 0 ]
}

# GoogleTest from Debian's sources, built once into DIR/install with the
# CMake FLAGS... (a toolchain file, a C++ library), for a build that cannot
# use Debian's own.
gtest() {
  local dir=$1
  shift
  [ -f "$dir/install/lib/cmake/GTest/GTestConfig.cmake" ] && return
  rm -rf "$dir/build"
  mkdir -p "$dir"
  cmake -S /usr/src/googletest -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$dir/install" -DCMAKE_INSTALL_LIBDIR=lib "$@" >"$dir.log" 2>&1 &&
    ninja -C "$dir/build" install >>"$dir.log" 2>&1 || { tail -n 40 "$dir.log"; fail "GoogleTest in $dir"; }
}

# Wine, set for tests: no debugging output, no dialog offering Mono or Gecko,
# no display, and a prefix of each script's own under target/wine/, whose
# server one script may stop without stopping another's programs.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
wine_env() {
  export WINEPREFIX=$PWD/target/wine/$script_name WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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
    echo "$script_name: wineboot failed (attempt $attempt):" >&2
    tail -n 20 "$WINEPREFIX.log" >&2
    "$wineserver" -k 2>/dev/null || true
  done
  fail "no wine prefix"
}
