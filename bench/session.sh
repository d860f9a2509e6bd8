# Shared by bench/idle, bench/soak and bench/first_start (sourced, not run):
# the program and its connector on a virtual display, as an ordinary account,
# on a port 8093 that nobody else uses at the same time.

source "$PWD/tests/support/account.sh"

bench_bundle_source="$PWD/build/bundle"
bench_port_lock=/tmp/zorva-port.lock

# Runs the calling script again where port 8093 is its own: as root inside a
# private network namespace with only the loopback interface, so a long run
# never waits for nor blocks anybody; otherwise under the shared port lock.
bench_isolate() {
  export ZORVA_BENCH_ISOLATED=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' _ "$@"
  fi
  exec flock "$bench_port_lock" "$@"
}

# Prepares who runs the program: as root the account $1 (made once) with a
# fresh copy of the bundle, since the program refuses the superuser and the
# build tree may be closed to others; otherwise the caller with a temporary
# home, so the caller's own service is left alone. Sets bench_home,
# bench_bundle, bench_work and bench_run_as. Further files to copy in: $2...
bench_prepare_account() {
  local account=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    account_create "$account" /usr/sbin/nologin
    bench_home=$account_home
    bench_run_as=("${account_run_as[@]}")
  else
    bench_home=$(mktemp -d)
    bench_temporary_home=$bench_home
    bench_run_as=()
  fi
  bench_bundle="$bench_home/ZorvaConnector"
  rm -rf "$bench_bundle" "$bench_home/.zorva" "$bench_home/.zorva-mobile"
  cp -a "$bench_bundle_source" "$bench_bundle"
  (($# == 0)) || cp "$@" "$bench_bundle/bin/"
  # A workbench with one project, so the connector finds one.
  mkdir -p "$bench_home/.zorva/projects/bench"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R "$account:" "$bench_bundle" "$bench_home/.zorva"
  fi
  bench_work=$("${bench_run_as[@]}" mktemp -d)
  # A clean environment: no session bus nor runtime folder of the caller, so
  # the service runs under our own supervisor, inside this namespace.
  bench_run_as+=(env -i HOME="$bench_home" PATH=/usr/bin:/bin LANG=C.UTF-8)
}

# Starts each program given on a virtual display, in the background. Their
# process ids land in $bench_work/pids (one a line, in order), the display's
# name and authority file in $bench_work/display.
bench_start_display() {
  "${bench_run_as[@]}" "${account_virtual_display[@]}" bash -c '
    work=$1
    shift
    echo "$DISPLAY $XAUTHORITY" >"$work/display.tmp"
    for program in "$@"; do
      "$program" &
      echo $! >>"$work/pids.tmp"
    done
    mv "$work/pids.tmp" "$work/pids"
    mv "$work/display.tmp" "$work/display"
    wait
  ' _ "$bench_work" "$@" >"$bench_work/display.log" 2>&1 &
  bench_display_job=$!
  for _ in $(seq 100); do
    [ -f "$bench_work/pids" ] && return 0
    sleep 0.1
  done
  echo "bench: the virtual display did not start" >&2
  return 1
}

# Runs an X client on the virtual display as the root user may.
bench_x() {
  local display authority
  read -r display authority <"$bench_work/display"
  DISPLAY=$display XAUTHORITY=$authority "$@"
}

bench_document() {
  curl -s --max-time 2 http://127.0.0.1:8093/api/connector/desktop || true
}

# A state-changing request, with the headers the connector asks of the program.
bench_post() {
  local body=${2:-'{}'}
  curl -s --max-time 5 -o /dev/null -X POST -H 'Origin: http://127.0.0.1:8093' \
    -H 'Content-Type: application/json' -d "$body" "http://127.0.0.1:8093$1"
}

# Waits until the connector offers a pairing code, starting the connection
# once the program has brought the service up.
bench_wait_for_code() {
  local document
  for _ in $(seq 120); do
    document=$(bench_document)
    [ "$(sed -n 8p <<<"$document")" = code ] && return 0
    if [ "$(sed -n 2p <<<"$document")" = idle ]; then
      bench_post /api/connector/start '{"deviceName":"bench","relayProvider":"marrowfin"}'
    fi
    sleep 0.5
  done
  echo "bench: the connector never offered a pairing code" >&2
  return 1
}

# CPU time of a process in nanoseconds, all its threads together.
bench_cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d\n", sum }'
}

bench_rss_kb() {
  awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status
}

# Ends what bench_start_display started and removes the account's service.
bench_clean_up() {
  if [ -f "${bench_work:-}/pids" ]; then
    xargs kill <"$bench_work/pids" 2>/dev/null || true
  fi
  if [ -n "${bench_display_job:-}" ]; then
    wait "$bench_display_job" 2>/dev/null || true
  fi
  if [ -n "${bench_bundle:-}" ]; then
    "${bench_run_as[@]}" "$bench_bundle/bin/zorva-connector" --uninstall || true
    rm -rf "$bench_bundle" "$bench_work" "${bench_temporary_home:-}"
  fi
}
