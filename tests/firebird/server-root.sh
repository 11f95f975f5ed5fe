# Sourced by the test scripts that run a Firebird server of their own from
# the test server's binaries (Debian's Firebird 3):
#
#   make_server_root FOLDER PORT [CONFIGURATION LINE...]
#
# FOLDER becomes the server's root (FIREBIRD): copies of the configuration
# of /etc/firebird/3.0 with its own RemoteServicePort (localhost only, as
# Debian's configuration binds it) and the lines given, its own security
# database (a copy of the test server's, so SYSDBA has the test password
# and nothing is typed anywhere) and its own lock folder FOLDER/lock, so
# that it never shares a file with the test server; the rest of the root
# (messages, plugins, UDF) as links. Owned by the user firebird. Run as root.

server_root_conf=/etc/firebird/3.0
server_root_binaries=/usr/lib/x86_64-linux-gnu/firebird/3.0
server_root_security=/var/lib/firebird/3.0/system/security3.fdb

make_server_root() {
  local folder="$1" port="$2" entry line
  shift 2
  mkdir -p "$folder/lock"
  # intl as a folder of its own: the server finds no character set through
  # a link to the folder.
  for entry in "$server_root_binaries"/*; do
    case "$(basename "$entry")" in
      *.conf) ;;
      intl) cp -rL "$entry" "$folder/intl" ;;
      *) ln -s "$entry" "$folder/$(basename "$entry")" ;;
    esac
  done
  cp "$server_root_conf"/firebird.conf "$server_root_conf"/databases.conf \
     "$server_root_conf"/plugins.conf "$server_root_conf"/fbtrace.conf "$folder/"
  cp "$server_root_security" "$folder/security3.fdb"
  sed -i -E "s/^#? ?RemoteServicePort = .*/RemoteServicePort = $port/" "$folder/firebird.conf"
  printf '\nSecurityDatabase = %s\n' "$folder/security3.fdb" >>"$folder/firebird.conf"
  for line in "$@"; do printf '%s\n' "$line" >>"$folder/firebird.conf"; done
  sed -i -E "s#^security.db = .*#security.db = $folder/security3.fdb#" "$folder/databases.conf"
  if ! grep -q "^RemoteBindAddress = localhost\$" "$folder/firebird.conf"; then
    echo "$server_root_conf/firebird.conf does not bind the server to localhost" >&2
    return 1
  fi
  chown -R firebird:firebird "$folder"
}
