#!/usr/bin/env bash
# signing_test.sh <java> <veltrix-packager.jar> <archive> <stand-in javaw.exe>
#                 <wine-session.sh> <wine prefix> <work dir>
# The packager's --sign against independent tools: a test CA, code-signing
# and timestamping certificates made here with openssl (no key is kept
# anywhere else), the signed launcher checked by osslsigncode, run under
# Wine, and every refusal of a key checked with nothing written.
set -euo pipefail
java=$1 packager=$2 archive=$3 standin=$4 session=$5 prefix=$6 work=$(realpath -m "$7")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/runtime/bin" "$work/keys"
cp "$standin" "$work/runtime/bin/javaw.exe"
keys=$work/keys
export VELTRIX_SIGN_PASSWORD=test-password-$RANDOM

fail=0
check() { if ! "$@"; then echo "FAIL: $*"; fail=1; fi; }

echo "=== a test CA, its code-signing, timestamping and faulty certificates"
quiet() { "$@" >/dev/null 2>&1 || { echo "FAIL: $*"; "$@"; exit 1; }; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/ca.key" -out "$keys/ca.crt" -days 30 \
    -subj "/CN=Veltrix Test CA" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign
serial=1
# certificate <name> <key type> <extensions>: <name>.key and <name>.crt issued by the CA
certificate() {
  local name=$1 type=$2 ext=$3
  serial=$((serial + 1))
  quiet openssl req -newkey "$type" -nodes -keyout "$keys/$name.key" -out "$keys/$name.csr" -subj "/CN=Veltrix Test $name"
  printf '%b' "$ext" > "$keys/$name.ext"
  quiet openssl x509 -req -in "$keys/$name.csr" -CA "$keys/ca.crt" -CAkey "$keys/ca.key" -set_serial $serial \
      -days 30 -extfile "$keys/$name.ext" -out "$keys/$name.crt"
}
# p12 <name> <openssl pkcs12 -export arguments...>
p12() { local name=$1; shift; quiet openssl pkcs12 -export -passout env:VELTRIX_SIGN_PASSWORD -out "$keys/$name.p12" "$@"; }
codesign='basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n'
certificate signer rsa:2048 "$codesign"
p12 signer -inkey "$keys/signer.key" -in "$keys/signer.crt" -certfile "$keys/ca.crt"
certificate tsa rsa:2048 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n'
certificate ec ec:<(openssl ecparam -name prime256v1) "$codesign"
p12 ec -inkey "$keys/ec.key" -in "$keys/ec.crt" -certfile "$keys/ca.crt"
certificate server rsa:2048 'extendedKeyUsage=serverAuth\n'
p12 server -inkey "$keys/server.key" -in "$keys/server.crt"
certificate ed25519 ed25519 "$codesign"
p12 ed25519 -inkey "$keys/ed25519.key" -in "$keys/ed25519.crt"
p12 keyonly -nocerts -inkey "$keys/signer.key"
p12 certonly -nokeys -in "$keys/signer.crt"
# An expired code-signing certificate: openssl ca sets the dates.
cat > "$keys/ca.cnf" <<EOF
[ca]
default_ca = test_ca
[test_ca]
database = $keys/index.txt
new_certs_dir = $keys
serial = $keys/ca.serial
default_md = sha256
policy = any_name
unique_subject = no
[any_name]
commonName = supplied
[codesign]
extendedKeyUsage = codeSigning
EOF
: > "$keys/index.txt"
echo 20 > "$keys/ca.serial"
quiet openssl ca -batch -config "$keys/ca.cnf" -cert "$keys/ca.crt" -keyfile "$keys/ca.key" -in "$keys/signer.csr" \
    -out "$keys/expired.crt" -startdate 20200101000000Z -enddate 20210101000000Z -extensions codesign -notext
p12 expired -inkey "$keys/signer.key" -in "$keys/expired.crt"

# package <name> [packager arguments...]: a run into $work/<name>/ and
# $work/<name>.zip, its output in <name>.out and <name>.err, status in <name>.status
package() {
  local name=$1; shift
  set +e
  "$java" -jar "$packager" --archive "$archive" --runtime "$work/runtime" \
      --output "$work/$name" --zip "$work/$name.zip" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? > "$work/$name.status"
  set -e
}

echo "=== unsigned, then signed twice: the same bytes each time"
package unsigned
package signed1 --sign "$keys/signer.p12"
package signed2 --sign "$keys/signer.p12"
for run in unsigned signed1 signed2; do
  check test "$(cat "$work/$run.status")" = 0
  cat "$work/$run.err"
done
check grep -q -x 'signed: CN=Veltrix Test signer' "$work/signed1.out"
check cmp "$work/signed1/veltrix.exe" "$work/signed2/veltrix.exe"
check cmp "$work/signed1.zip" "$work/signed2.zip"
echo "signed: $(wc -c < "$work/signed1/veltrix.exe") bytes, unsigned $(wc -c < "$work/unsigned/veltrix.exe")"

echo "=== osslsigncode verify accepts the signed launcher"
check osslsigncode verify -CAfile "$keys/ca.crt" -in "$work/signed1/veltrix.exe" > "$work/verify.txt"
grep -E 'digest|Signature verification|Succeeded' "$work/verify.txt" || true

echo "=== the signature taken off gives the unsigned launcher back"
osslsigncode remove-signature -in "$work/signed1/veltrix.exe" -out "$work/removed.exe" > /dev/null
check cmp "$work/unsigned/veltrix.exe" "$work/removed.exe"

echo "=== one flipped byte fails verification"
# flip <offset> <name>: a copy of the signed launcher with the byte at offset inverted
flip() {
  cp "$work/signed1/veltrix.exe" "$work/$2.exe"
  local byte
  byte=$(od -An -tu1 -j "$1" -N1 "$work/$2.exe" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 0xFF)))" | dd of="$work/$2.exe" bs=1 seek="$1" conv=notrunc status=none
}
size=$(wc -c < "$work/unsigned/veltrix.exe")
signed=$(wc -c < "$work/signed1/veltrix.exe")
# In the DOS stub, in the middle of the image, and in the certificate table
# (which ends with the signer's signature value, padded to 8 bytes).
for at in 100 $((size / 2)) $((size + (signed - size) / 2)) $((signed - 20)); do
  flip $at flipped
  if osslsigncode verify -CAfile "$keys/ca.crt" -in "$work/flipped.exe" > "$work/flipped.txt" 2>&1; then
    echo "FAIL: a flipped byte at $at still verifies"; fail=1
  else
    echo "byte $at flipped: $(grep -m1 -E 'failed|MISMATCH|Error|error' "$work/flipped.txt" || tail -1 "$work/flipped.txt")"
  fi
done

echo "=== the ZIP carries the signed launcher"
mkdir -p "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$work/signed1.zip")
check cmp "$work/signed1/veltrix.exe" "$work/unzipped/veltrix.exe"

echo "=== the signed installation under Wine passes the archive check"
rm -f "$work/record.txt"
(cd "$work/signed1" && VELTRIX_STANDIN_RECORD="Z:${work//\//\\}\\record.txt" VELTRIX_STANDIN_CONNECT=1 \
   timeout 60 sh "$session" "$prefix" run ./veltrix.exe >"$work/stdout.txt" 2>"$work/stderr.txt") || echo "status $?"
cat "$work/stderr.txt"
check grep -q -x 'connection is closed' "$work/stderr.txt"
check test -f "$work/record.txt"

echo "=== an EC key signs too"
package ec --sign "$keys/ec.p12"
check test "$(cat "$work/ec.status")" = 0
check osslsigncode verify -CAfile "$keys/ca.crt" -in "$work/ec/veltrix.exe" > /dev/null

echo "=== an expired certificate: a warning, and the signature made"
package expired --sign "$keys/expired.p12"
check test "$(cat "$work/expired.status")" = 0
cat "$work/expired.err"
check test "$(wc -l < "$work/expired.err")" = 1
check grep -q '^veltrix-packager: warning: the certificate CN=Veltrix Test signer expired on 2021-01-01T00:00:00Z' \
    "$work/expired.err"
check test -f "$work/expired/veltrix.exe"

echo "=== refusals: one line, status 1, nothing written"
# refuse <name> <expected line> [packager arguments...]
refuse() {
  local name=$1 line=$2; shift 2
  package "$name" "$@"
  local status
  status=$(cat "$work/$name.status")
  if [ "$status" = 1 ] && [ "$(cat "$work/$name.err")" = "$line" ] \
      && [ ! -e "$work/$name" ] && [ ! -e "$work/$name.zip" ]; then
    echo "refused: $line"
  else
    echo "FAIL: $name: status $status, wrote: $(ls -d "$work/$name" "$work/$name.zip" 2>/dev/null | tr '\n' ' ')"
    cat "$work/$name.err"
    return 1
  fi
}
p=veltrix-packager
(unset VELTRIX_SIGN_PASSWORD
 refuse no_password "$p: --sign needs the key store's password in the environment variable VELTRIX_SIGN_PASSWORD" \
     --sign "$keys/signer.p12") || fail=1
(VELTRIX_SIGN_PASSWORD=not-the-password
 refuse wrong_password "$p: wrong password for the key store $keys/signer.p12" --sign "$keys/signer.p12") || fail=1
refuse no_key "$p: the key store $keys/certonly.p12 holds no private key" --sign "$keys/certonly.p12" || fail=1
refuse no_certificate "$p: the key store $keys/keyonly.p12 holds no certificate for its private key" \
    --sign "$keys/keyonly.p12" || fail=1
refuse not_code_signing "$p: the certificate CN=Veltrix Test server is not for code signing: its extended key usage leaves it out (codeSigning, 1.3.6.1.5.5.7.3.3)" \
    --sign "$keys/server.p12" || fail=1
refuse unsupported_key "$p: the private key in $keys/ed25519.p12 is of type EdDSA: only RSA and EC keys can sign" \
    --sign "$keys/ed25519.p12" || fail=1
refuse no_authority "$p: cannot reach the timestamp authority http://127.0.0.1:9/: no connection" \
    --sign "$keys/signer.p12" --timestamp http://127.0.0.1:9/ || fail=1

echo "=== a timestamp from a local authority"
cat > "$keys/tsa.cnf" <<EOF
[tsa]
default_tsa = test_tsa
[test_tsa]
serial = $keys/tsa.serial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
other_policies = 1.3.6.1.4.1.99999.2
digests = sha256
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
echo 01 > "$keys/tsa.serial"
mkdir -p "$work/tsa"
coproc authority { "$java" "$here/TimestampAuthority.java" "$work/tsa/port" "$work/tsa" \
    -config "$keys/tsa.cnf" -signer "$keys/tsa.crt" -inkey "$keys/tsa.key" -chain "$keys/ca.crt" \
    > "$work/tsa/log.txt" 2>&1; }
for _ in $(seq 100); do [ -f "$work/tsa/port" ] && break; sleep 0.2; done
package stamped --sign "$keys/signer.p12" --timestamp "http://127.0.0.1:$(cat "$work/tsa/port")/"
exec {authority[1]}>&-
wait "$authority_PID" || true
check test "$(cat "$work/stamped.status")" = 0
cat "$work/stamped.err"
check osslsigncode verify -CAfile "$keys/ca.crt" -TSA-CAfile "$keys/ca.crt" -in "$work/stamped/veltrix.exe" \
    > "$work/stamped-verify.txt"
grep -E 'Timestamp|verification' "$work/stamped-verify.txt" || true
# The authority's time, as openssl reads its reply, is the time osslsigncode
# reads from the signed launcher and the one the packager printed.
given=$(openssl ts -reply -in "$work/tsa/reply-1.tsr" -text 2>/dev/null | sed -n 's/^Time stamp: //p')
check test -n "$given"
check grep -q -F "Timestamp time: $given" "$work/stamped-verify.txt"
printed=$(sed -n 's/^timestamp: //p' "$work/stamped.out")
check test "$(date -u -d "$given" +%s)" = "$(date -u -d "$printed" +%s)"
echo "authority's time: $given; printed: $printed"
check test ! -e "$work/tsa/reply-2.tsr"

exit $fail
