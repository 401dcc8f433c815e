# shellcheck shell=bash
# Sourced by the benchmark scripts: starts an Xvfb of the run's own on the first free display
# from :90 and prints its name; the server ends with the script that sourced this.
start_private_xvfb() {
  local n
  for n in $(seq 90 120); do [[ -e /tmp/.X$n-lock ]] || break; done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null' EXIT
  sleep 1
  # shellcheck disable=SC2034  # read by the script that sourced this
  private_display=":$n"
}
