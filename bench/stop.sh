# Sourced by the benchmark scripts: the one way they stop what they started, whatever
# happened before (each service by its own PID, through its own script).
#   stop_services WINE_SESSION_DIR SMTP_SERVER_DIR...  ("" for one that was not started)
# Needs $root, the tree.
stop_services() {
  local server
  for server in "${@:2}"; do
    if [ -n "$server" ]; then bash "$root/tests/support/smtp-server" stop "$server" >/dev/null 2>&1 || true; fi
  done
  if [ -n "$1" ]; then bash "$root/tests/support/wine-session" stop "$1" >/dev/null 2>&1 || true; fi
}
