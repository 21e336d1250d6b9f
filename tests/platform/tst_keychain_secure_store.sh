#!/usr/bin/env bash
# Runs the test binary against a private Secret Service: its own D-Bus session
# and a gnome-keyring with a fresh login keyring in a temporary home.
set -u
binary="$1"
export HOME="$(mktemp -d)"
export XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cleanup() { [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null; rm -rf "$HOME"; }
trap cleanup EXIT
if ! command -v dbus-launch >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  export VINDREL_KEYRING_UNAVAILABLE="dbus-launch or gnome-keyring-daemon is not installed"
elif ! eval "$(dbus-launch --sh-syntax)"; then
  export VINDREL_KEYRING_UNAVAILABLE="no D-Bus session could be started"
else
  echo -n "test" | gnome-keyring-daemon --login >/dev/null 2>&1
  if ! gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1; then
    export VINDREL_KEYRING_UNAVAILABLE="gnome-keyring-daemon did not start"
  fi
fi
"$binary"
