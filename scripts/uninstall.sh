#!/usr/bin/env bash
# Removes what `cmake --install` put in place for Scryline: the program, its icon
# and its desktop entry (the handler of the sign-in callback), the association
# that made Scryline this user's handler of that callback, and this user's
# start-at-login entry when it starts the program removed (an entry that starts
# another copy, such as one in a build folder, stays).
#
#   scripts/uninstall.sh [--prefix DIR] [--reset-settings]
#
#   --prefix DIR       the install prefix given to cmake (default /usr/local; what
#                      scripts/run installed is in ~/.local or its SCRYLINE_PREFIX)
#   --reset-settings   also remove this user's Scryline data: the settings file, the
#                      start-at-login entry, and both keyring items (the sign-in and
#                      this computer's device identifier, with the identifier's copy
#                      in a private file)
#
# Quit Scryline first: a running copy writes its settings again when they change.
# Every line of output says what was removed, what was not there, or what could not
# be removed and why.
set -uo pipefail

prefix=/usr/local
reset=false
while (($#)); do
  case "$1" in
    --prefix) prefix="${2:?--prefix needs a directory}"; shift 2 ;;
    --prefix=*) prefix="${1#--prefix=}"; shift ;;
    --reset-settings) reset=true; shift ;;
    -h|--help) sed -n '2,${/^#/!q;p}' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "uninstall: unknown argument: $1" >&2; exit 2 ;;
  esac
done

failures=0

remove_file() {
  local path="$1" what="$2"
  if [[ ! -e "$path" && ! -L "$path" ]]; then
    echo "not present: $what ($path)"
    return
  fi
  if rm -f -- "$path" 2>/dev/null; then
    echo "removed: $what ($path)"
  else
    echo "could not remove: $what ($path): permission denied; run again with sudo for the installed files" >&2
    failures=$((failures + 1))
  fi
}

# The folder a path names with every link resolved (shell built-ins only); empty
# when it does not exist.
resolved_folder() {
  (cd -P -- "$1" 2>/dev/null && pwd -P)
}

# A file's path with the links in its folder resolved, so that two names of one
# program compare equal; as given when the folder does not exist.
resolved_path() {
  local folder
  folder=$(resolved_folder "$(dirname -- "$1")")
  if [[ -n "$folder" ]]; then
    printf '%s/%s' "$folder" "$(basename -- "$1")"
  else
    printf '%s' "$1"
  fi
}

# The program a desktop entry starts: the first argument of the Exec key in its
# [Desktop Entry] group, with the key's string escapes and the argument's quoting
# undone (as the program writes them); empty when there is none.
exec_program() {
  local value
  value=$(awk '
    /^[ \t]*\[/ { main = ($0 ~ /^\[Desktop Entry\][ \t]*$/); next }
    main && /^[ \t]*Exec[ \t]*=/ { sub(/^[ \t]*Exec[ \t]*=[ \t]*/, ""); print; exit }
  ' "$1" 2>/dev/null) || return 0
  local plain="" c i n=${#value}
  for ((i = 0; i < n; ++i)); do
    c=${value:i:1}
    if [[ "$c" == "\\" ]] && ((i + 1 < n)); then
      i=$((i + 1))
      case "${value:i:1}" in
        s) c=' ' ;;
        n) c=$'\n' ;;
        t) c=$'\t' ;;
        r) c=$'\r' ;;
        *) c=${value:i:1} ;;
      esac
    fi
    plain+=$c
  done
  local program=""
  n=${#plain}
  if [[ "${plain:0:1}" == '"' ]]; then
    for ((i = 1; i < n; ++i)); do
      c=${plain:i:1}
      if [[ "$c" == "\\" ]] && ((i + 1 < n)); then
        i=$((i + 1))
        c=${plain:i:1}
      elif [[ "$c" == '"' ]]; then
        break
      fi
      program+=$c
    done
  else
    program=${plain%%[[:blank:]]*}
  fi
  printf '%s' "${program//"%%"/%}"
}

# The start-at-login entry goes when it starts the program removed: every later
# login would try to start a program that is gone. An entry that starts another
# copy of Scryline (a build folder's, another prefix's) is that copy's, and stays.
remove_login_entry() {
  local entry="$1" removed="$2" what="the start-at-login entry"
  if [[ ! -e "$entry" && ! -L "$entry" ]]; then
    echo "not present: $what ($entry)"
    return
  fi
  local program
  program=$(exec_program "$entry")
  if [[ "$program" == /* && "$(resolved_path "$program")" == "$(resolved_path "$removed")" ]]; then
    remove_file "$entry" "$what"
  else
    echo "kept: $what ($entry): it starts ${program:-no program} rather than $removed"
  fi
}

# Takes Scryline out of the sign-in callback's association in a MIME list: the
# install wrote it into the list's default applications (xdg-mime default). Only
# Scryline's entry goes; another application named there, and every other line,
# stay as they are.
remove_association() {
  local list="$1" scheme=x-scheme-handler/com.vellmar.scryline.oauth entry=com.vellmar.Scryline.desktop
  local what="the association of the sign-in callback with Scryline"
  if [[ ! -f "$list" ]]; then
    echo "not present: $what ($list)"
    return
  fi
  local target folder edited
  target=$(readlink -f -- "$list" 2>/dev/null) || target="$list"
  folder=$(dirname -- "$target")
  # The list is written whole next to itself and then put in its place (through a
  # link to it, if it is one), so an interrupted run leaves it as it was.
  if ! edited=$(mktemp "$folder/.mimeapps.list.XXXXXX" 2>/dev/null); then
    echo "could not remove: $what ($list): cannot write in $folder" >&2
    failures=$((failures + 1))
    return
  fi
  local status=0
  awk -v key="$scheme=" -v entry="$entry" '
    BEGIN { changed = 0 }
    /^\[/ { defaults = ($0 == "[Default Applications]") }
    defaults && index($0, key) == 1 {
      count = split(substr($0, length(key) + 1), names, ";")
      kept = ""
      for (i = 1; i <= count; ++i) {
        if (names[i] == entry) { changed = 1; continue }
        if (names[i] != "") kept = kept names[i] ";"
      }
      if (kept == "") next
      if (kept != substr($0, length(key) + 1)) { $0 = key kept }
    }
    { print }
    END { exit changed ? 0 : 3 }
  ' "$target" >"$edited" || status=$?
  if ((status != 0)); then
    rm -f -- "$edited"
    if ((status == 3)); then
      echo "not present: $what ($list)"
    else
      echo "could not remove: $what ($list): could not read the list" >&2
      failures=$((failures + 1))
    fi
    return
  fi
  chmod --reference="$target" -- "$edited" 2>/dev/null || true
  if mv -f -- "$edited" "$target"; then
    echo "removed: $what ($list)"
  else
    rm -f -- "$edited"
    echo "could not remove: $what ($list): the list could not be replaced" >&2
    failures=$((failures + 1))
  fi
}

# Installed files.
remove_file "$prefix/bin/scryline" "the program"
applications="$prefix/share/applications"
remove_file "$applications/com.vellmar.Scryline.desktop" "the desktop entry"
if command -v update-desktop-database >/dev/null 2>&1 && [[ -d "$applications" && -w "$applications" ]]; then
  update-desktop-database -q "$applications" 2>/dev/null || true
fi
# The icon, drawn at each size of the theme.
hicolor="$prefix/share/icons/hicolor"
icons=0
for icon in "$hicolor"/*/apps/com.vellmar.Scryline.png "$hicolor"/*/apps/com.vellmar.Scryline.svg; do
  [[ -e "$icon" || -L "$icon" ]] || continue
  icons=$((icons + 1))
  remove_file "$icon" "the icon"
done
((icons > 0)) || echo "not present: the icon ($hicolor)"
if ((icons > 0)) && command -v gtk-update-icon-cache >/dev/null 2>&1 && [[ -f "$hicolor/icon-theme.cache" && -w "$hicolor" ]]; then
  gtk-update-icon-cache -q -t "$hicolor" 2>/dev/null || true
fi

# An install into this user's own data folder made Scryline the user's handler of
# its sign-in callback (the list the install wrote, in the user's configuration
# folder); any other install left the user's choice alone, and so does its removal.
config="${XDG_CONFIG_HOME:-}"
[[ "$config" == /* ]] || config="${HOME:-}/.config"
data="${XDG_DATA_HOME:-}"
[[ "$data" == /* ]] || data="${HOME:-}/.local/share"
installedApplications=$(resolved_folder "$applications")
if [[ -n "$installedApplications" && "$installedApplications" == "$(resolved_folder "$data/applications")" ]]; then
  remove_association "$config/mimeapps.list"
fi

# The same places the program uses (a relative XDG directory is ignored), found above.
loginEntry="$config/autostart/com.vellmar.Scryline.desktop"
if [[ "$reset" == true ]]; then
  remove_file "$config/com.vellmar.Scryline.conf" "the settings"
  remove_file "$loginEntry" "the start-at-login entry"
  remove_file "$data/scryline/device-identifier" "the device identifier's file copy"
  rmdir "$data/scryline" 2>/dev/null || true

  # The keyring items, by the attributes the program stores them under.
  if command -v secret-tool >/dev/null 2>&1; then
    for item in "com.vellmar.Scryline.authentication session the sign-in" \
                "com.vellmar.Scryline.device identifier the device identifier"; do
      read -r service account what <<<"$item"
      # The exit status says whether the item is there; its secret goes nowhere.
      # (A search piped into `grep -q` could fail by SIGPIPE when grep stops early.)
      if ! secret-tool lookup service "$service" account "$account" >/dev/null 2>&1; then
        echo "not present or keyring unavailable: $what (keyring item $service)"
      elif secret-tool clear service "$service" account "$account" 2>/dev/null; then
        echo "removed: $what (keyring item $service)"
      else
        echo "could not remove: $what (keyring item $service): the keyring refused; remove it with your keyring manager" >&2
        failures=$((failures + 1))
      fi
    done
  else
    echo "could not remove: the sign-in and the device identifier in the keyring: secret-tool is not installed" \
         "(package libsecret-tools); remove the items of com.vellmar.Scryline.authentication and" \
         "com.vellmar.Scryline.device with your keyring manager" >&2
    failures=$((failures + 1))
  fi
else
  remove_login_entry "$loginEntry" "$prefix/bin/scryline"
fi

((failures == 0))
