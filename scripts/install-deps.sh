#!/bin/sh
# Installs the Debian 12 packages the kit needs to build and test.
set -e
here=$(dirname "$0")
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
$sudo apt-get update -qq
# Wait for a dpkg lock that another installation holds instead of failing.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 $(cat "$here/debian-packages.txt") >/dev/null
# The editor extension is built with Node.js and npm: the machine's own when
# it has them, else Debian's.
command -v npm >/dev/null 2>&1 ||
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 nodejs npm >/dev/null
