#!/usr/bin/env bash
# Runs the test against a private Secret Service, as a desktop session has one: its own
# D-Bus session on a socket file (the programs run in network namespaces of their own,
# where the abstract sockets of the host's are out of reach) and a gnome-keyring with a
# fresh login keyring in a temporary home.
set -u
binary="$1"
export HOME="$(mktemp -d)"
bus_pid=""
cleanup() {
  if [ -n "$bus_pid" ]; then
    # The keyring daemon detached itself: found by the name it holds on the bus.
    keyring_pid="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
      awk '/uint32/ {print $2}')"
    [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null
    kill "$bus_pid" 2>/dev/null
  fi
  rm -rf "$HOME"
}
trap cleanup EXIT
if ! command -v dbus-daemon >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  export VINDREL_KEYRING_UNAVAILABLE="dbus-daemon or gnome-keyring-daemon is not installed"
else
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$HOME/session-bus"
  bus_pid="$(dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --print-pid)"
  if [ -z "$bus_pid" ]; then
    export VINDREL_KEYRING_UNAVAILABLE="no D-Bus session could be started"
  else
    # One daemon: it makes the login keyring with this password and unlocks it.
    if ! echo -n "test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
      export VINDREL_KEYRING_UNAVAILABLE="gnome-keyring-daemon did not start"
    fi
  fi
fi
"$binary"
