#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages. Idempotent.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config ccache juce-modules-source-data
  libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev zlib1g-dev
  libglfw3-dev libx11-dev libxcb1-dev libxi-dev libxrandr-dev libgl-dev libegl-dev libgles-dev
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0 glslang-dev glslang-tools spirv-tools spirv-cross
  libspirv-cross-c-shared-dev libfreetype-dev libstb-dev liboscpack-dev libutfcpp-dev
  libpoco-dev libavahi-client-dev libgtest-dev libgmock-dev libbenchmark-dev clang lld
  xvfb xauth x11-utils xinput mesa-utils xdotool xclip xsel imagemagick zenity fonts-dejavu-core
  dbus avahi-daemon avahi-utils jackd2 python3 iproute2 liblo-tools tshark ola
)
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
