#!/usr/bin/env bash
# The real executable's start, idle cost and popup cycles on a desktop of its
# own (Xvfb, session bus, mate-panel, notification server, unlocked keyring).
#   bench/real-app-idle.sh [--short] [benchmark arguments]
#   QV_IDLE_SECONDS  seconds at rest (default 600; --short: 30)
#   QV_POPUP_CYCLES  popup opens and closes (default 1000; --short: 100)
#   BUILD_DIR        the build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--short" ]; then
  shift
  export QV_IDLE_SECONDS=${QV_IDLE_SECONDS:-30} QV_POPUP_CYCLES=${QV_POPUP_CYCLES:-100}
fi
build=${BUILD_DIR:-build}
cmake --build "$build" --parallel 3 --target bench_real_app_idle quorvanta_e2e_app
exec tests/desktop/with-panel.sh --notifications --keyring "$PWD/tests/e2e/run-e2e.sh" "$PWD/$build/bench/bench_real_app_idle" "$@"
