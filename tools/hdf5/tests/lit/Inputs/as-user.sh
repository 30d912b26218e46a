#!/bin/sh
# Runs a command as an unprivileged user: as root it runs as "nobody", for
# whom file permissions hold.
if [ "$(id -u)" = 0 ]; then
  exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
fi
exec "$@"
