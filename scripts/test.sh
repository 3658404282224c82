#!/usr/bin/env bash
# Sets everything up from nothing and runs the whole test suite twice: an
# optimised build, then a build under AddressSanitizer and
# UndefinedBehaviorSanitizer. Ends with one line: "tests: N passed, N failed, N skipped".
set -uo pipefail
cd "$(dirname "$0")/.."

prefix=$(bash scripts/bootstrap.sh | tail -n1) || { echo "bootstrap failed" >&2; exit 1; }
export TOLVANE_SDL_PREFIX="$prefix"
export TOLVANE_WERROR=${TOLVANE_WERROR:-ON}
jobs=$(nproc)

passed=0
failed=0
skipped=0
status=0
for preset in ${TOLVANE_TEST_PRESETS:-release asan}; do
  echo "== $preset build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
    echo "== $preset build failed"
    status=1
    failed=$((failed + 1))
    continue
  fi
  echo "== $preset tests"
  log="build/$preset/ctest.log"
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)
  if [ -z "$summary" ]; then
    status=1
    failed=$((failed + 1))
    continue
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$summary")
  # ctest counts a skipped test among the passed ones.
  unrun=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log" || true)
  passed=$((passed + total - bad - unrun))
  failed=$((failed + bad))
  skipped=$((skipped + unrun))
done

echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
