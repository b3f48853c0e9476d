#!/usr/bin/env bash
# The test library signed, as a publisher signs a module, by a certificate made for the
# purpose, and a copy of the signed one with a byte changed after signing (in the DOS stub's
# text, so that it still loads): a signature that verifies and one that does not.
#   sign-testlib.sh LIBRARY FOLDER
set -euo pipefail
library=$1
folder=$2
mkdir -p "$folder"
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Kovalin test signer" \
  -keyout "$folder/key.pem" -out "$folder/cert.pem" 2>/dev/null
osslsigncode sign -certs "$folder/cert.pem" -key "$folder/key.pem" -in "$library" \
  -out "$folder/signed.dll" >/dev/null
python3 - "$folder/signed.dll" "$folder/tampered.dll" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"DOS mode")
data[at] = ord("d")
open(sys.argv[2], "wb").write(data)
PY
rm -f "$folder/key.pem"
