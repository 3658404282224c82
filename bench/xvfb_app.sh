# Shared by the benchmarks that drive the real application: a private Xvfb,
# the binary started in it with one image, and waiting for the preview.
# Sourced; expects $binary and $renderer, makes the scratch folder $work
# (removed on exit with the server and the application), and sets $xvfb_pid,
# $app_pid, $window and DISPLAY. Extra environment for the
# application can be given in the array $app_env.

work=$(mktemp -d)
app_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if ! declare -p app_env >/dev/null 2>&1; then app_env=(); fi

start_display() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

# The update check goes to a closed local port, so nothing leaves this machine.
start_app() {
  mkdir -p "$work/home"
  env XDG_DATA_HOME="$work/home" TOLVANE_LANG=en SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER="$renderer" \
    https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 no_proxy= NO_PROXY= "${app_env[@]}" \
    "$binary" "${1:-$work/capture.png}" >"$work/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the application showed no window:" >&2
  cat "$work/app.log" >&2
  exit 1
}

# The import runs in the background and takes seconds on a busy machine; it is
# done when the sheets pane's grey backdrop replaces the import screen.
wait_for_preview() {
  local pixel
  for _ in $(seq 300); do
    pixel=$(import -window "$window" -crop 1x1+5+100 +repage txt:- 2>/dev/null | tail -n1 || true)
    [[ "$pixel" == *"#969696"* ]] && return 0
    sleep 0.2
  done
  echo "the capture never appeared in the preview" >&2
  exit 1
}

