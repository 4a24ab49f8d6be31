#!/bin/sh
# The demo installation's bridge, called the way Wine calls it for the
# launcher: the fixed JVM options, the archive as a Z: drive path, a token and
# a port. With no launcher on the port the real JVM must start with those
# options, the app must find its archive and say that nothing listens, and
# the JVM must end with status 1.
set -u
bridge=$1 jar=$2 work=$3 java=$4
rm -rf "$work"
mkdir -p "$work/prefix/dosdevices"
ln -s / "$work/prefix/dosdevices/z:"

# Nothing listens on port 1 of the loopback address.
port=1

winjar="Z:$(printf '%s' "$jar" | tr / '\\')"
out=$(WINEPREFIX=$work/prefix VELTRIX_HOST_JAVA=$java VELTRIX_APP_LOG= sh "$bridge" \
  -XX:+HeapDumpOnOutOfMemoryError -Xms256m -Xmx1g \
  --add-opens java.base/java.io=ALL-UNNAMED \
  --add-opens java.base/java.time=ALL-UNNAMED \
  --add-opens java.base/java.util=ALL-UNNAMED \
  -jar "$winjar" AbCdEfGhIjKlMnOpQrStUvWxYz012345 "$port" 2>&1)
status=$?
printf '%s\n' "$out"
fail=0
expect() { printf '%s\n' "$out" | grep -qF -- "$1" || { echo "FAIL: missing: $1"; fail=1; }; }
[ $status = 1 ] || { echo "FAIL: status $status, expected 1"; fail=1; }
expect "-jar $jar AbCdEfGhIjKlMnOpQrStUvWxYz012345 $port"
expect "-XX:+HeapDumpOnOutOfMemoryError -Xms256m -Xmx1g --add-opens java.base/java.io=ALL-UNNAMED --add-opens java.base/java.time=ALL-UNNAMED --add-opens java.base/java.util=ALL-UNNAMED -jar"
expect "veltrix demo: started with 2 arguments"
expect "veltrix demo: cannot reach the launcher (REFUSED): no launcher listens on 127.0.0.1:$port"
expect "bridge: java ended with status 1"
exit $fail
