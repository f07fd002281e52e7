#!/usr/bin/env bash
# Builds secwire_fields_demo against the installed libsecwire (pkg-config)
# and runs it on a certificate made here with openssl: its serial number has
# the sign bit set (a leading zero byte in DER), its notAfter lies past 2049
# (a GeneralizedTime), and the serial, the validity and the subject the
# program reads through a decode function must equal what openssl reads.
#
#   fields_check.sh DIR LIBDIR    (DIR holds secwire_fields_demo.c; PKG_CONFIG_PATH set)
set -euo pipefail
dir=$1
libdir=$2
fail() {
  echo "install-check: $*" >&2
  exit 1
}
# shellcheck disable=SC2046
cc -std=c11 -D_GNU_SOURCE -Wall -Wextra -Werror -o "$dir/secwire_fields_demo" "$dir/secwire_fields_demo.c" \
   $(pkg-config --cflags --libs secwire) -Wl,-rpath,"$libdir"

cert=$dir/fields-cert
mkdir -p "$cert"
openssl req -x509 -newkey rsa:2048 -sha256 -nodes -keyout "$cert/key.pem" -out "$cert/cert.pem" -days 36500 \
        -set_serial 0xC0DEFACE0BADF00D -subj "/C=IR/O=Install Check/OU=Fields+L=Tehran/CN=fields.example" 2> /dev/null
openssl x509 -in "$cert/cert.pem" -outform DER -out "$cert/cert.der"
read_field() {  # openssl option, then the text after "name=" on its line
  openssl x509 -in "$cert/cert.pem" -noout "$1" -nameopt sep_comma_plus,sname,utf8 | sed -n "s/^[a-zA-Z]*=//p"
}
as_digits() { date -u -d "$1" +%Y%m%d%H%M%S; }
serial=$(read_field -serial)
not_before=$(as_digits "$(read_field -startdate)")
not_after=$(as_digits "$(read_field -enddate)")
subject=$(read_field -subject)
[ -n "$serial" ] && [ -n "$subject" ] || fail "openssl read no serial or subject"
"$dir/secwire_fields_demo" "$cert/cert.der" "$serial" "$not_before" "$not_after" "$subject"
