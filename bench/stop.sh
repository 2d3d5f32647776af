# Sourced by the benchmark scripts: the one way they stop what they started, whatever
# happened before (each service by its own PID, through its own script).
#   stop_services WINE_SESSION_DIR SMTP_SERVER_DIR    ("" for one that was not started)
# Needs $root, the tree.
stop_services() {
  if [ -n "$2" ]; then bash "$root/tests/support/smtp-server" stop "$2" >/dev/null 2>&1 || true; fi
  if [ -n "$1" ]; then bash "$root/tests/support/wine-session" stop "$1" >/dev/null 2>&1 || true; fi
}
